#!/usr/bin/env bash
# Checks that every C++ file follows the committed .clang-format; lists the ones that do not.
# `scripts/check_format.sh --fix` formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.hpp')
if [[ ${1:-} == --fix ]]; then
  clang-format -i "${files[@]}"
  exit 0
fi
unformatted=()
for f in "${files[@]}"; do
  clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || unformatted+=("$f")
done
if ((${#unformatted[@]})); then
  printf 'not formatted as .clang-format says (scripts/check_format.sh --fix mends them):\n' >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi
