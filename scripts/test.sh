#!/usr/bin/env bash
# The one test command: set-up on a fresh machine, build, and every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check_format.sh
source scripts/node.sh
use_page_node
bash scripts/build.sh
(cd build && ctest --output-on-failure -j "${MORVALE_JOBS:-$(nproc)}")
bash tests/model/run_sanitized.sh
if [[ -f ui/package.json ]]; then
  (cd ui && npm run check)
fi
if [[ -f tests/e2e/run.sh ]]; then
  bash tests/e2e/run.sh
fi
echo "all tests passed"
