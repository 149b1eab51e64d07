#!/usr/bin/env bash
# Builds Vellora with its benchmarks, runs every benchmark executable and
# prints one table: for each measurement the project's time, the plain
# baseline's time from the same run, their ratio and the target.
#
#   ./scripts/bench.sh [BENCHMARK OPTIONS]
#
# Options go to every executable, e.g. --benchmark_filter=Compress.
# VELLORA_BENCH_REPETITIONS (default 7) and VELLORA_BENCH_MIN_TIME (seconds
# per repetition, default 0.2) trade time for steadier medians.
# VELLORA_BENCH_CLOCK=cpu judges by the CPU time of the whole process instead
# of wall-clock time: steadier on a machine that is busy with other work.
# VELLORA_BENCH_NO_BUILD=1 reruns what is already built.
#
# Benchmarks only report: a missed target is shown, never an error.
set -euo pipefail
cd "$(dirname "$0")/.."

repetitions=${VELLORA_BENCH_REPETITIONS:-7}
min_time=${VELLORA_BENCH_MIN_TIME:-0.2}
clock=${VELLORA_BENCH_CLOCK:-wall}

if [ "${VELLORA_BENCH_NO_BUILD:-0}" != 1 ]; then
  # Build output goes to stderr so that stdout carries the table alone.
  bash scripts/build.sh -DVELLORA_BUILD_BENCHMARKS=ON >&2
fi

list=build/bench/benchmarks.txt
if [ ! -f "$list" ]; then
  echo "no $list: was the build configured with VELLORA_BUILD_BENCHMARKS=ON?" >&2
  exit 1
fi

results=build/bench/results
rm -rf "$results"
mkdir -p "$results"

failed=0
while IFS= read -r executable; do
  [ -n "$executable" ] || continue
  name=$(basename "$executable")
  echo "running $name (log: $results/$name.log)" >&2
  # Repetitions interleaved at random: the project and its baseline see the
  # same machine load, which matters on a shared two-core machine.
  if ! "$executable" \
      --benchmark_repetitions="$repetitions" \
      --benchmark_report_aggregates_only=true \
      --benchmark_enable_random_interleaving=true \
      --benchmark_min_time="$min_time" \
      --benchmark_out="$results/$name.json" \
      --benchmark_out_format=json \
      "$@" >"$results/$name.log" 2>&1; then
    echo "$name failed; see $results/$name.log" >&2
    failed=1
  fi
done <"$list"

shopt -s nullglob
jsons=("$results"/*.json)
if [ ${#jsons[@]} -eq 0 ]; then
  echo "no benchmark produced results" >&2
  exit 1
fi
python3 bench/bench_table.py --clock "$clock" "${jsons[@]}"
exit "$failed"
