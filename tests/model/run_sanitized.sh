#!/usr/bin/env bash
# Builds the data-model tests with AddressSanitizer and UBSan into build-asan/ and runs them:
# the text readers on the corpus, truncated, random-byte and mutated inputs, and the
# million-deep documents. Any sanitizer report fails the run. MORVALE_JOBS caps the compile jobs.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORVALE_SANITIZE=ON \
  -DMORVALE_BUILD_HOST=OFF -DMORVALE_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan --target test_model -j "${MORVALE_JOBS:-$(nproc)}"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build-asan/tests/test_model --gtest_brief=1
