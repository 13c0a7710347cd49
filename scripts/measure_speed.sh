#!/usr/bin/env bash
# Measures the program from outside on a virtual 1280x1024 X server, window 1200x900:
#  - start to the first frame presented (--measure-start), against a bare GL window
#    (--measure-start=bare), median of 5 runs each;
#  - at rest at a small folder: the program's own memory (RssAnon), context switches of each
#    thread over 10 s and the system calls of all threads over another 10 s (strace -c);
#  - holding Page Down in a folder of 100,000 entries (150 keys, 30 ms apart): processor use of
#    the process and of each thread, frames drawn per key and pixels per frame.
# Usage: scripts/measure_speed.sh [build folder, default build]  (run it through /work/tools/quiet)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
[ -x "$build/zev" ] || { echo "no $build/zev" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config/Pelmora" "$work/data" "$work/big" "$work/small"
for i in $(seq 1 20); do : > "$work/small/file$i.txt"; done
(cd "$work/big" && seq -f 'n%06g.txt' 0 99999 | xargs touch)
# The new folder's metadata goes to the disk now, not during the first measurements.
sync
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" ZEV_NO_GL_HINT=1 ZEV_DATA_DIR="$build" \
  ZEV_FRAME_STATS=1 BUILD="$build" WORK="$work"

XDG_RUNTIME_DIR="$work" xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  set -u
  config() { # left folder, right folder
    printf "[Position]\nMaximized=0\nFormLeft=0\nFormTop=0\nFormWidth=1200\nFormHeight=900\n[Dirmy]\nOne=%s\nTwo=%s\n[Conf]\nHints=0\n" \
      "$1" "$2" > "$WORK/config/Pelmora/ZEV.ini"
  }
  hz=$(getconf CLK_TCK)
  median() { sort -n | awk "{a[NR]=\$1} END {print a[int((NR+1)/2)]}"; }
  echo "== start to first frame (median of 5, ms)"
  config "$WORK/small/" "$WORK/small/"
  for mode in --measure-start=bare --measure-start; do
    for k in 1 2 3 4 5; do "$BUILD/zev" $mode | sed -n "s/.*: \([0-9.]*\) ms.* at \([0-9.-]*\) ms.*/\1 \2/p"; done > "$WORK/starts"
    echo "  $mode: first frame $(cut -d" " -f1 "$WORK/starts" | median) ms, main entered $(cut -d" " -f2 "$WORK/starts" | median) ms"
  done

  start() {
    "$BUILD/zev" 2>"$WORK/stderr" &
    pid=$!
    sleep 8
    win=$(xdotool search --pid $pid --onlyvisible --name "ZEV" | head -1)
    xdotool windowfocus "$win" 2>/dev/null || true
  }
  stats() { kill -USR1 $pid; sleep 0.3; grep "^frames" "$WORK/stderr" | tail -1; }
  threadticks() { # tid comm ticks, one a line
    for t in /proc/$pid/task/*; do
      printf "%s %s %s\n" "${t##*/}" "$(cat $t/comm | tr " " _)" "$(awk "{print \$14 + \$15}" $t/stat)"
    done
  }
  switches() {
    for t in /proc/$pid/task/*; do
      printf "%s %s %s\n" "${t##*/}" "$(cat $t/comm | tr " " _)" \
        "$(awk "/ctxt_switches/ {s += \$2} END {print s}" $t/status)"
    done
  }

  echo "== at rest, both sides at a folder of 20 files, pointer still inside the window"
  config "$WORK/small/" "$WORK/small/"
  start
  xdotool mousemove 600 500; sleep 4
  echo "  RssAnon $(awk "/RssAnon/ {print \$2, \$3}" /proc/$pid/status), VmRSS $(awk "/VmRSS/ {print \$2, \$3}" /proc/$pid/status)"
  # RssAnon also counts the pages of shared libraries written at load time (relocations: for
  # the LLVM of the GL driver alone some 8 MB); the memory of the program itself is the rest.
  awk "/^[0-9a-f]+-/ {lib = (\$6 ~ /^\//)} /^Anonymous:/ {if (lib) l += \$2; else o += \$2}
       END {printf \"  of which relocated pages of shared libraries %d kB; own (heap, anonymous maps, stacks) %d kB\\n\", l, o}" /proc/$pid/smaps
  switches > "$WORK/s0"; sleep 10; switches > "$WORK/s1"
  echo "  context switches over 10 s, by thread:"
  join "$WORK/s0" "$WORK/s1" | awk "{d = \$5 - \$3; t += d; printf \"    %-16s %6d\n\", \$2, d} END {printf \"    %-16s %6d\n\", \"all\", t}"
  frames0=$(stats)
  args=$(for t in /proc/$pid/task/*; do printf -- "-p %s " "${t##*/}"; done)
  timeout -s INT 10 strace -f -c $args 2> "$WORK/strace" || true
  echo "  system calls over 10 s (strace -f -c): $(awk "/^100.00|total/ {print \$4}" "$WORK/strace" | tail -1)"
  awk "NR > 2 && \$NF != \"total\" && \$4 ~ /^[0-9]+$/ {printf \"    %-20s %s\n\", \$NF, \$4}" "$WORK/strace" | head -12
  echo "  frames drawn at rest: before $frames0 / after $(stats)"
  kill $pid; wait $pid 2>/dev/null || true

  echo "== Page Down x150 at 30 ms in 100,000 entries (left side)"
  config "$WORK/big/" "$WORK/small/"
  start
  sleep 4
  xdotool mousemove 300 500; sleep 2
  f0=$(stats)
  threadticks > "$WORK/t0"
  t0=$(date +%s.%N)
  xdotool key --delay 30 --repeat 150 Next
  t1=$(date +%s.%N)
  threadticks > "$WORK/t1"
  f1=$(stats)
  sleep 2
  f2=$(stats)
  secs=$(echo "$t1 - $t0" | bc -l)
  echo "  keys took $secs s"
  join "$WORK/t0" "$WORK/t1" | awk -v hz=$hz -v s=$secs "{d = \$5 - \$3; t += d; if (d > 0) printf \"    %-16s %5.1f %% of a core\n\", \$2, d * 100 / hz / s} END {printf \"    %-16s %5.1f %% of a core\n\", \"process\", t * 100 / hz / s}"
  echo "  $f0" | sed "s/^/  before: /"
  echo "  $f1" | sed "s/^/  after the keys: /"
  echo "  $f2" | sed "s/^/  settled: /"
  echo "$f0 $f1 $secs" | awk "{fr = \$8 - \$2; px = \$12 - \$6; printf \"  %d frames in %.2f s: %.1f fps, %.2f frames a key, %.0f kpixels a frame\n\", fr, \$13, fr / \$13, fr / 150, fr ? px / fr / 1000 : 0}"
  kill $pid; wait $pid 2>/dev/null || true
'
