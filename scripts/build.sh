#!/usr/bin/env bash
# Configures and builds into build/ (after the page, when there is one): every target, or with
# --program only the program and what it needs at run time (the embedded page, the overlay fonts,
# the demo clips), which is what starting it needs. Other arguments go to CMake's configure step.
# MORVALE_JOBS caps the parallel compile jobs (default: one per core), for a machine with little
# memory or one shared with others.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=()
configure=()
for arg in "$@"; do
  if [[ $arg == --program ]]; then targets=(--target morvale); else configure+=("$arg"); fi
done
source scripts/node.sh
if [[ -f ui/package.json ]]; then
  use_page_node
  (cd ui && npm run build --silent)
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}" >/dev/null
cmake --build build -j "${MORVALE_JOBS:-$(nproc)}" "${targets[@]}"
