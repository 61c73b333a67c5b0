#!/usr/bin/env bash
# Drives the real program under a virtual X server through WebKitWebDriver, from node's test
# runner (see desktop.sh). Arguments name test files to run alone; by default every test in the
# folder runs.
set -euo pipefail
cd "$(dirname "$0")/../.."
# The files by name: Node 22 takes the runner's arguments as patterns, and a folder matches none.
if (($#)); then targets=("$@"); else targets=(tests/e2e/*.test.mjs); fi
exec bash tests/e2e/desktop.sh node --test --test-concurrency=1 "${targets[@]}"
