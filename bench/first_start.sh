#!/usr/bin/env bash
# Time from a fresh clone to the program's page: clones this repository (its checked-out branch,
# or the one named) into a temporary folder, runs ./scripts/run.sh there on a virtual X display
# and prints the seconds until the window "Morvale" is shown and until the page's first frame is
# painted in it (the X server's pictures of the window, 30 a second: the first one with anything
# drawn on the window's background), then closes it.
# A compiler cache is used only when CMAKE_CXX_COMPILER_LAUNCHER says so.
# Usage: bench/first_start.sh [branch]  (MORVALE_FIRST_START_LOG=file keeps the run's output)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
branch="${1:-$(git -C "$root" rev-parse --abbrev-ref HEAD)}"
work="$(mktemp -d -t morvale-first-start.XXXXXX)"
displayfd="$work/display"
cleanup() {
  set +e
  for pid in ${grab_pid:-} ${run_pid:-} ${xvfb_pid:-}; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

git clone --quiet --branch "$branch" "$root" "$work/morvale"
# Paths below the clone are hashed relative to it, as for any other checkout.
export CCACHE_BASEDIR="$work/morvale"

Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp 3>"$displayfd" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s "$displayfd" ]] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$displayfd")"

# Each line of the run's output with the seconds since the start, to see where the time goes.
stamp() { while IFS= read -r line; do printf '%7.1f %s\n' "$(($(date +%s%N) - start_ns))e-9" "$line"; done; }
start_ns=$(date +%s%N)
start=$(date +%s.%N)
# run.sh ends by exec'ing the program, so this pid becomes the program's.
(cd "$work/morvale" && exec ./scripts/run.sh) > >(stamp >"$work/run.log") 2>&1 &
run_pid=$!
until xdotool search --onlyvisible --name '^Morvale$' >/dev/null 2>&1; do
  if ! kill -0 "$run_pid" 2>/dev/null; then
    tail -n 30 "$work/run.log" >&2
    echo "run.sh ended before a window was shown" >&2
    exit 1
  fi
  sleep 0.2
done
end=$(date +%s.%N)

# The pictures' times are the wall clock; a picture holds the page once its brightest and darkest
# points are far apart (text on the background), where a blank window is one flat colour.
window=$(xdotool search --onlyvisible --name '^Morvale$' | head -n1)
eval "$(xdotool getwindowgeometry --shell "$window")"
ffmpeg -nostdin -v error -f x11grab -draw_mouse 0 -framerate 30 \
  -video_size "$((WIDTH / 2 * 2))x$((HEIGHT / 2 * 2))" -i "$DISPLAY+$X,$Y" -copyts \
  -vf "signalstats,metadata=print:file=$work/frames.txt" -f null - 2>/dev/null &
grab_pid=$!
page_frame() {
  # pts is the wall clock in microseconds (pts_time is printed with six digits only).
  awk '/ pts:/ { match($0, / pts:[0-9]+/); t = substr($0, RSTART + 5, RLENGTH - 5) / 1e6 }
       /signalstats.YMIN=/ { split($0, v, "="); lo = v[2] }
       /signalstats.YMAX=/ { split($0, v, "="); if (v[2] - lo > 100) { printf "%.3f\n", t; exit } }' \
    "$work/frames.txt" 2>/dev/null
}
until [[ -n "$(page_frame)" ]]; do
  if ! kill -0 "$grab_pid" 2>/dev/null; then
    echo "the window's pictures could not be taken" >&2
    exit 1
  fi
  sleep 0.2
done
page=$(page_frame)
steps=$(grep -c '^ *[0-9.]* \[[0-9]*/[0-9]*\]' "$work/run.log" || true)
# MORVALE_FIRST_START_LOG names a file that keeps the stamped output of the run.
if [[ -n "${MORVALE_FIRST_START_LOG:-}" ]]; then cp "$work/run.log" "$MORVALE_FIRST_START_LOG"; fi
awk -v s="$start" -v e="$end" -v p="$page" -v n="$steps" -v l="${CMAKE_CXX_COMPILER_LAUNCHER:-none}" \
  -v load="$(cut -d' ' -f1-3 /proc/loadavg)" \
  'BEGIN { printf "first window after %.1f s, the page'"'"'s first frame after %.1f s (%d build steps; compiler launcher: %s; load %s)\n", e - s, p - s, n, l, load }'
