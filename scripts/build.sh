#!/usr/bin/env bash
# Configures and builds the program and its tests into build/ (after the page, when there is one).
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ -f ui/package.json ]]; then
  (cd ui && npm run build --silent)
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build build -j "$(nproc)"
