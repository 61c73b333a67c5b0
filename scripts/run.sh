#!/usr/bin/env bash
# The second command: on a fresh machine installs what is missing, builds the page and the
# program (not the tests and benchmarks, which scripts/test.sh builds), then starts the program.
# Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh --program
exec build/bin/morvale "$@"
