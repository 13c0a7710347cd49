#!/usr/bin/env bash
# Sets up, builds and runs every test; GUI tests run under a virtual X server.
# With the first argument "asan" it uses an AddressSanitizer + UBSan build in build-asan/;
# with "tsan" it runs the test programs that need no display in a ThreadSanitizer build in
# build-tsan/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
if [ "${1:-}" = "tsan" ]; then
  dir="$root/build-tsan"
  # The test programs that need no display (add new GUI-free ones here), and the fuzz replays.
  programs=(settings_tests archives_tests exchange_tests fileops_tests navigation_tests panels_tests platform_tests refresh_tests remote_tests
            selection_tests)
  fuzz=(fuzz_zip_listing fuzz_rar_archive fuzz_language_file fuzz_settings_file fuzz_glyph_store fuzz_extraction fuzz_thumbnail_reader)
  "$root/scripts/build.sh" "$dir" -DZEV_TSAN=ON -DZEV_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    --target "${programs[@]}" "${fuzz[@]}"
  # die_after_fork=0: the remote tests start ssh-keygen and a test sshd (fork, then exec at once)
  # from a process that already runs threads; the forked child runs no code of ours.
  export TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp:halt_on_error=1:second_deadlock_stack=1:die_after_fork=0"
  export QT_QPA_PLATFORM=offscreen ZEV_NO_GL_HINT=1 ZEV_DATA_DIR="$dir"
  cd "$dir"
  for p in "${programs[@]}"; do
    echo "== $p (ThreadSanitizer)"
    "./$p" --gtest_brief=1
  done
  # The replays run exactly as CTest runs them.
  ctest --output-on-failure -R '^fuzz_' --timeout 600
  exit 0
fi
if [ "${1:-}" = "asan" ]; then
  dir="$root/build-asan"
  "$root/scripts/build.sh" "$dir" -DZEV_SANITIZE=ON -DZEV_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
  # intercept_tls_get_addr=0: the leak checker otherwise walks the dynamic TLS of libraries
  # that a test process loaded and unloaded again (media and GL driver modules), and its
  # tracer dies on the stale ranges now and then at exit ("Tracer caught signal 11").
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:intercept_tls_get_addr=0"
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
else
  dir="$root/build"
  "$root/scripts/build.sh" "$dir"
fi
# No modal "Software emulation" box on software GL; one offscreen X server for all tests.
export ZEV_NO_GL_HINT=1
export QT_QPA_PLATFORM=xcb
cd "$dir"
# -noreset: without it the server resets whenever its last client leaves, and a test
# that connects during the reset fails to open the display.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure -j2 --timeout 600
