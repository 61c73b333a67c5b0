#!/usr/bin/env bash
# The second command: on a fresh machine installs what is missing, builds the page and the
# program, then starts the program. Extra arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exec build/bin/morvale "$@"
