#!/usr/bin/env bash
# Runs one fuzz target under libFuzzer for the given number of seconds (default 60), niced:
#   scripts/fuzz.sh fuzz_zip_listing 600
# Builds the targets with clang into build-fuzz/ (AddressSanitizer + UBSan + libFuzzer). The
# run starts from the target's corpus and the fixtures it reads; new inputs the fuzzer finds
# go to build-fuzz/corpus/NAME, a failing input to build-fuzz/crash-* (copy it into
# tests/fuzz/corpus/NAME so that the ordinary tests replay it).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
name="${1:?usage: scripts/fuzz.sh NAME [SECONDS]}"
seconds="${2:-60}"
dir="$root/build-fuzz"
fixtures="$root/tests/fixtures"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$dir" -G Ninja "${launcher[@]}" -DZEV_FUZZ=ON -DZEV_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
nice -n 19 cmake --build "$dir" --target "$name"
case "$name" in
  fuzz_zip_listing) seeds=("$fixtures/zip") ;;
  fuzz_rar_archive) seeds=("$fixtures/rar" "$fixtures/hostile") ;;
  fuzz_extraction) seeds=("$fixtures/zip" "$fixtures/rar") ;;
  fuzz_language_file) seeds=("$root/data/Language") ;;
  fuzz_settings_file) seeds=("$fixtures/hostile") ;;
  *) seeds=() ;;
esac
work="$dir/corpus/$name"
mkdir -p "$work"
cd "$dir"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
# -rss_limit_mb: bounded memory is part of what is checked; -timeout: so is bounded time (wall
# clock, and the run is niced on a shared machine, hence the generous limit).
exec nice -n 19 "$dir/$name" -max_total_time="$seconds" -rss_limit_mb=1024 -timeout=60 \
  -print_final_stats=1 "$work" "$root/tests/fuzz/corpus/$name" "${seeds[@]}"
