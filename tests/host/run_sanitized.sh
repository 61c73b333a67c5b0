#!/usr/bin/env bash
# Builds the window host, its tests and the program with AddressSanitizer and UBSan into
# build-asan-host/ and runs the host tests (the program they start is the sanitized one too).
# With --window, it then drives the sanitized program through one end-to-end file as well
# (tests/e2e/app.test.mjs unless files are named after it). Any sanitizer report fails the run.
#
# WebKitGTK, GTK and GLib are not instrumented: the vptr check is left out of this build (see
# CMakeLists.txt), and leaks that lie wholly inside those libraries are suppressed by
# tests/host/lsan-system-libraries.supp; a leak with one of our frames in it is still reported.
set -euo pipefail
cd "$(dirname "$0")/../.."
root="$(pwd)"
window=0
if [[ "${1:-}" == "--window" ]]; then window=1; shift; fi

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B build-asan-host -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORVALE_SANITIZE=ON \
  -DMORVALE_BUILD_HOST=ON -DMORVALE_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build build-asan-host --target test_host morvale -j "${MORVALE_JOBS:-$(nproc)}"

# Reports also go to files, so one from a program started by a test or by the web driver is
# not lost with that program's error output.
reports="$root/build-asan-host/sanitizer-reports"
rm -rf "$reports" && mkdir -p "$reports"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:log_path=$reports/asan"
export LSAN_OPTIONS="suppressions=$root/tests/host/lsan-system-libraries.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
status=0
build-asan-host/tests/test_host --gtest_brief=1 || status=$?
if ((window && status == 0)); then
  if (($#)); then targets=("$@"); else targets=(tests/e2e/app.test.mjs); fi
  MORVALE_BIN="$root/build-asan-host/bin/morvale" bash tests/e2e/run.sh "${targets[@]}" || status=$?
fi
if compgen -G "$reports/*" >/dev/null; then
  cat "$reports"/* >&2
  echo "sanitizer reports above (kept in $reports)" >&2
  status=1
fi
exit "$status"
