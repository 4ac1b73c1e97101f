#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer test tree, runs each fuzz target for 30 s
# (scripts/fuzz.sh), then every test; the test runner's summary closes the output.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
# Debug without debug information: the sanitizers' reports still name every function, and the
# tree builds in three quarters of the time (for line numbers, configure a tree of your own).
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG= -DCMAKE_C_FLAGS_DEBUG= \
  -DNIMBREL_SANITIZE=ON -DNIMBREL_TESTS=ON >/dev/null
cmake --build build-test -j "$jobs"
scripts/format.sh --check
scripts/fuzz.sh 30
ctest --test-dir build-test --output-on-failure -j "$jobs"
