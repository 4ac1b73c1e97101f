#!/usr/bin/env bash
# Writes the sim's output for each script of tests/sim-scripts/ into OUT (one .json file each),
# with the given nimbrel (default: build/nimbrel). A refactoring that must not change behaviour
# diffs two such folders: `diff -r before after`.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: scripts/sim-dumps.sh OUT [NIMBREL]" >&2; exit 2; }
out=$1
bin=${2:-build/nimbrel}
mkdir -p "$out"
for script in tests/sim-scripts/*.txt; do
  name=$(basename "$script" .txt)
  "$bin" sim --seed 7 "$script" >"$out/$name.json"
done
echo "sim-dumps: $(ls "$out" | wc -l) dumps in $out" >&2
