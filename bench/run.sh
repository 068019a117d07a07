#!/usr/bin/env bash
# Runs the benchmark suite and prints a summary against the performance targets.
#
#   bench/run.sh [--quick] [BUILD_DIR]
#
# BUILD_DIR (default: build) is configured as a Release build when it is not
# one yet. The marker files are generated on first use into BUILD_DIR/bench-data
# (about 4.1 GB for the full suite; set MKR_BENCH_DATA to put them elsewhere)
# and reused afterwards. Results go to BUILD_DIR/bench-results: one JSON file
# per benchmark program (every repetition and the aggregates), memory.txt, and
# summary.txt.
#
# --quick: files of 10k and 100k markers only (under two minutes once the
# files exist), with the memory figures taken on the 100k file. The full suite adds
# the 1M files and takes a few minutes on two cores.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
build=build
for arg in "$@"; do
  case "$arg" in
    --quick) quick=1 ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) build="$arg" ;;
  esac
done

if [ ! -f "$build/CMakeCache.txt" ] || ! grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt"; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
programs=()
for src in bench/*_bench.cpp; do
  programs+=("$(basename "$src" .cpp)")
done
cmake --build "$build" -j2 --target mkrgen mkrmem "${programs[@]}"

results="$build/bench-results"
mkdir -p "$results"
if [ "$quick" -eq 1 ]; then
  export MKR_BENCH_MAX_MARKERS=100000
  memory_markers=100k
else
  unset MKR_BENCH_MAX_MARKERS
  memory_markers=1M
fi

for p in "${programs[@]}"; do
  echo "== $p"
  "$build/bench/$p" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_display_aggregates_only=true \
    --benchmark_out="$results/$p.json" --benchmark_out_format=json
done

# core_bench has generated the file by now.
data="${MKR_BENCH_DATA:-$build/bench-data}"
echo "== mkrmem typical-$memory_markers"
version=$(sed -n 's/.*kGeneratorVersion = \([0-9]*\);.*/\1/p' tools/marker_gen.h)
"$build/bench/mkrmem" "$data/typical-$memory_markers-v$version.mkr" | tee "$results/memory.txt"

if command -v python3 >/dev/null 2>&1; then
  python3 bench/summary.py "$results" | tee "$results/summary.txt"
else
  echo "python3 not found: no summary; the figures are in $results"
fi
