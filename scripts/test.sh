#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer test tree, runs each fuzz target for 30 s
# (scripts/fuzz.sh), then every test; the test runner's summary closes the output.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build-test.sh
scripts/format.sh --check
scripts/fuzz.sh 30
ctest --test-dir build-test --output-on-failure -j "$(nproc)"
