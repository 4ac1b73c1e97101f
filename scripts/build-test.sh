#!/usr/bin/env bash
# Configures and builds the sanitizer test tree, build-test/. NIMBREL_TEST_BINARY names what the
# tests start as nimbrel (scripts/test-at.sh sets it); unset, the one built.
set -euo pipefail
cd "$(dirname "$0")/.."
# Debug without debug information: the sanitizers' reports still name every function, and the
# tree builds in three quarters of the time (for line numbers, configure a tree of your own).
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG= -DCMAKE_C_FLAGS_DEBUG= \
  -DNIMBREL_SANITIZE=ON -DNIMBREL_TESTS=ON -DNIMBREL_TEST_BINARY="${NIMBREL_TEST_BINARY:-}" >/dev/null
cmake --build build-test -j "$(nproc)"
