#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) into build-fuzz and runs each one on its corpus
# for the given number of seconds (default 60).
#
#   fuzz/run.sh [seconds-per-target] [target...]      targets: load regex roundtrip window ledger
#   fuzz/run.sh --ci [target...]                      what CI runs
#
# Each target starts from its seed corpus in fuzz/corpus/<target> and from
# what earlier runs found (build-fuzz/corpus/<target>, where new inputs go).
# A crash, a sanitizer report, a failed check or a hang (an input that takes
# more than 10 seconds) stops the run: its input is written to
# build-fuzz/artifacts/<target>/ and the script fails. Put the minimised input
# (the target's -minimize_crash=1 run) into fuzz/regressions/<target>/ with the
# fix; tests/fuzz_regression_test.cpp replays it from then on.
#
# The last line of each target's log (build-fuzz/logs/<target>.log) gives the
# coverage reached: cov (edges) and ft (features).
set -euo pipefail
cd "$(dirname "$0")/.."

# --ci: a fixed number of runs per target from a fixed seed, so that the run
# is the same on every machine (each takes under a minute here; 120 s at most).
ci=0
if [ "${1:-}" = "--ci" ]; then
  ci=1
  shift
  set -- 120 "$@"
fi
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(load regex roundtrip window ledger)

scripts/install-deps.sh --fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMARKERS_FUZZ=ON -DMARKERS_BUILD_TESTS=OFF -DMARKERS_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j2 --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for t in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$t
  artifacts=build-fuzz/artifacts/$t
  mkdir -p "$corpus" "$artifacts" build-fuzz/logs
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$artifacts/")
  case $t in
    load | roundtrip) options+=(-dict=fuzz/marker.dict -max_len=16384) ;;
    regex | window) options+=(-max_len=2048) ;;
    ledger) options+=(-dict=fuzz/ledger.dict -max_len=4096) ;;
  esac
  if [ $ci = 1 ]; then
    case $t in
      load) runs=120000 ;;
      regex) runs=60000 ;;
      roundtrip) runs=200000 ;;
      window) runs=30000 ;;
      ledger) runs=60000 ;;
    esac
    options+=(-seed=1 -runs=$runs)
    corpus=build-fuzz/corpus-ci/$t
    rm -rf "$corpus" && mkdir -p "$corpus"
  fi
  if [ $ci = 1 ]; then echo "== fuzz_$t: $runs runs from seed 1"; else echo "== fuzz_$t: ${seconds}s"; fi
  if build-fuzz/fuzz/fuzz_"$t" "${options[@]}" "$corpus" fuzz/corpus/"$t" \
      >build-fuzz/logs/"$t".log 2>&1; then
    grep -E '^#[0-9]+[[:space:]]+DONE' build-fuzz/logs/"$t".log | tail -1 || true
  else
    status=1
    echo "fuzz_$t FAILED; the end of build-fuzz/logs/$t.log:"
    tail -n 60 build-fuzz/logs/"$t".log
  fi
done
exit $status
