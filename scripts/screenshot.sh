#!/usr/bin/env bash
# Starts the program on a virtual X server with its own settings and data
# folders, waits for the scene, and saves a screenshot (default docs/screenshot.png).
# Extra settings can be given as INI lines through ZEV_SHOT_INI, for example
#   ZEV_SHOT_INI=$'[Dirmy]\nOne=/usr/share/\nTwo=/etc/' scripts/screenshot.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/docs/screenshot.png}"
wait_s="${ZEV_SHOT_WAIT:-4}"
[ -x "$root/build/zev" ] || "$root/scripts/build.sh" "$root/build"
command -v import >/dev/null || "$root/scripts/setup.sh" imagemagick
command -v xdotool >/dev/null || "$root/scripts/setup.sh" xdotool

home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/config/Pelmora" "$home/data"
{
  printf '[Position]\nMaximized=0\nFormLeft=0\nFormTop=0\nFormWidth=1024\nFormHeight=700\n'
  printf '%s\n' "${ZEV_SHOT_INI:-}"
} > "$home/config/Pelmora/ZEV.ini"
mkdir -p "$(dirname "$out")"

XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" ZEV_NO_GL_HINT=1 \
xvfb-run -a -s "-screen 0 1024x700x24" bash -c "
  '$root/build/zev' &
  pid=\$!
  sleep '$wait_s'
  import -window root '$out'
  kill \$pid; wait \$pid 2>/dev/null || true
"
echo "saved $out"
