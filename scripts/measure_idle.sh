#!/usr/bin/env bash
# Measures the program from outside on a virtual 1280x1024 X server: processor use (percent of
# one core, from /proc/PID/stat) while settled and inactive, settled and active, while a move
# button is hovered (it spins and the cursor row pulses), while Page Down is held, and the
# resident size before and after paging through every row of a 100,000-entry folder.
# Usage: scripts/measure_idle.sh [seconds per measurement, default 20]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
secs="${1:-20}"
[ -x "$root/build/zev" ] || "$root/scripts/build.sh" "$root/build"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config/Pelmora" "$work/data" "$work/big" "$work/small"
for i in $(seq 1 20); do : > "$work/small/file$i.txt"; done
(cd "$work/big" && seq -f 'n%06g.txt' 0 99999 | xargs touch)
printf '[Position]\nMaximized=0\nFormLeft=0\nFormTop=0\nFormWidth=1280\nFormHeight=1024\n[Dirmy]\nOne=%s/small/\nTwo=%s/big/\n[Conf]\nHints=0\n' \
  "$work" "$work" > "$work/config/Pelmora/ZEV.ini"

XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" ZEV_NO_GL_HINT=1 ZEV_DATA_DIR="$root/build" \
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  secs='"$secs"'
  hz=$(getconf CLK_TCK)
  "'"$root"'/build/zev" &
  pid=$!
  ticks() { awk "{print \$14 + \$15}" /proc/$pid/stat; }
  rss() { awk "/VmRSS/ {print int(\$2 / 1024)}" /proc/$pid/status; }
  cpu() { # label, seconds
    local a b; a=$(ticks); sleep "$2"; b=$(ticks)
    awk -v a=$a -v b=$b -v hz=$hz -v s=$2 -v l="$1" "BEGIN {printf \"%-44s %5.1f %% of a core\n\", l, (b - a) * 100 / hz / s}"
  }
  sleep 8
  win=$(xdotool search --pid $pid --onlyvisible --name "ZEV" | head -1)
  xdotool windowfocus "$win" 2>/dev/null || true
  xdotool mousemove 1270 1015
  sleep 3
  cpu "settled, active, pointer at rest" "$secs"
  xmessage -geometry +900+900 other & other=$!
  sleep 1
  xdotool windowfocus "$(xdotool search --pid $other | head -1)" 2>/dev/null || true
  sleep 3
  cpu "settled, inactive" "$secs"
  kill $other; wait $other 2>/dev/null || true
  xdotool windowfocus "$win" 2>/dev/null || true
  # The right side (the 100,000 entries) in front; the left move card spins and its cursor row pulses.
  xdotool mousemove 700 600; sleep 1
  xdotool mousemove 530 92; sleep 2
  cpu "move card hovered: spin and cursor pulse" "$secs"
  xdotool mousemove 960 600; sleep 2
  xdotool mousemove 960 700; sleep 3
  settled=$(rss)
  xdotool keydown Next
  cpu "Page Down held (key repeat)" "$secs"
  xdotool keyup Next
  # Page through every row that is left: a page is 45 rows here.
  xdotool key --delay 15 --repeat 2300 Next
  sleep 3
  echo "resident size settled ${settled} MB, after paging through 100,000 rows $(rss) MB"
  kill $pid; wait $pid 2>/dev/null || true
'
