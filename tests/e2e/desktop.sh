#!/usr/bin/env bash
# Runs a command against the real program on a virtual X server with a private D-Bus session:
# the end-to-end tests, and the benchmarks that drive the real window. Screenshots are kept in
# build/e2e-screenshots/.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$(pwd)"
# The tests and benchmarks run in the Node the page's tools use.
source scripts/node.sh
use_page_node || true
export MORVALE_BIN="${MORVALE_BIN:-$root/build/bin/morvale}"
export MORVALE_SCREENSHOTS="$root/build/e2e-screenshots"
mkdir -p "$MORVALE_SCREENSHOTS"

# A home of its own, so the run neither reads nor changes the user's files.
home="$(mktemp -d -t morvale-e2e-home.XXXXXX)"
# A temporary folder of its own too, so the tests can see what the program leaves there.
scratch="$(mktemp -d -t morvale-e2e-tmp.XXXXXX)"
displayfd="$(mktemp -t morvale-e2e-display.XXXXXX)"
cleanup() {
  [[ -n "${xvfb_pid:-}" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$home" "$scratch" "$displayfd"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp 3>"$displayfd" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s "$displayfd" ]] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$displayfd")"
export TMPDIR="$scratch" HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_CONFIG_HOME="$home/.config"
# No accessibility bus: nothing here reads it, and starting it only slows each start.
export NO_AT_BRIDGE=1 GTK_A11Y=none

dbus-run-session -- "$@"
