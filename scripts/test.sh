#!/usr/bin/env bash
# Sets up, builds and runs every test; GUI tests run under a virtual X server.
# With the first argument "asan" it uses an AddressSanitizer + UBSan build in build-asan/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
if [ "${1:-}" = "asan" ]; then
  dir="$root/build-asan"
  "$root/scripts/build.sh" "$dir" -DZEV_SANITIZE=ON -DZEV_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1"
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
