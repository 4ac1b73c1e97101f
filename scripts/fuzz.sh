#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz, clang with libFuzzer, ASan and UBSan) in build-fuzz and
# runs each for a bounded time, all at once, starting from its seed corpus. Usage:
#   scripts/fuzz.sh [SECONDS]        (default 30 per target; longer runs are for robustness
#                                     campaigns, not CI)
# Everything a run writes (the growing corpus, the fuzzers' own files, crash inputs) goes to a
# temporary folder; a crash input is copied to build-fuzz/crashes/ and the script fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
seconds=${1:-30}
jobs=${NIMBREL_JOBS:-$(nproc)}
# -O1 with assertions kept; the fuzz options add -g, so that a crash names its lines.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DNIMBREL_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs"

work=$(mktemp -d "${TMPDIR:-/tmp}/nimbrel-fuzz-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$PWD
targets=(prefs_reader prefs_roundtrip sim_script scene_data weather_reply)
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$work/$t/corpus" "$work/$t/tmp"
  cp tests/fuzz/corpus/"$t"/* "$work/$t/corpus/"
  [ "$t" = scene_data ] && cp assets/scene.toml "$work/$t/corpus/"
  options=()
  [ -f "tests/fuzz/$t.dict" ] && options=(-dict="$root/tests/fuzz/$t.dict")
  # libFuzzer keeps inputs to the longest seed (the built-in scene, 16 KB) unless told; a
  # parser's stack gives out only at tens of thousands of levels, about 60 KB of scene data.
  [ "$t" = scene_data ] && options+=(-max_len=262144)
  # A fixed seed keeps runs repeatable; the fuzzers start in their own folder, and TMPDIR
  # points into it, so nothing lands in the tree.
  (cd "$work/$t" && TMPDIR="$work/$t/tmp" "$root/build-fuzz/fuzz_$t" -seed=1 -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "${options[@]}" -artifact_prefix="$work/$t/" \
    corpus >"$work/$t/log.txt" 2>&1) &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz $t: $(grep -m1 -E '^stat::number_of_executed_units' "$work/$t/log.txt" | awk '{print $2}') runs, clean"
  else
    failed=1
    echo "fuzz $t: FAILED" >&2
    grep -E -A30 'ERROR|runtime error|^the |^a refused|refused without' "$work/$t/log.txt" | head -60 >&2 || true
    mkdir -p build-fuzz/crashes
    for f in "$work/$t"/crash-* "$work/$t"/timeout-* "$work/$t"/oom-* "$work/$t"/leak-*; do
      [ -e "$f" ] && cp "$f" "build-fuzz/crashes/$t-$(basename "$f")" &&
        echo "  input: build-fuzz/crashes/$t-$(basename "$f") (replay: build-fuzz/fuzz_$t FILE)" >&2
    done
  fi
done
exit $failed
