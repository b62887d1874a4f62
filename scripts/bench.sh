#!/usr/bin/env bash
# Benchmarks: builds with the benchmarks on, runs them on the headless context, times
# qel-host render end to end, and prints the ratios against their targets.
#
#   bash scripts/bench.sh            # run and print
#   bash scripts/bench.sh --publish  # also rewrite the README's figures and docs/bench-chart.svg
#
# The build goes to build-bench/ (QEL_BENCH_BUILD overrides), the JSON results to
# build-bench/bench-results/. Takes a few minutes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
publish=()
case "${1:-}" in
  --publish) publish=(--readme "$root/README.md" --chart "$root/docs/bench-chart.svg") ;;
  "") ;;
  *) echo "usage: bash scripts/bench.sh [--publish]" >&2; exit 2 ;;
esac

build="${QEL_BENCH_BUILD:-$root/build-bench}"
results="$build/bench-results"
bash "$root/scripts/ensure-deps.sh"
# The project's own flags (RelWithDebInfo: -O2), the tests left out of this build.
bash "$root/scripts/build.sh" "$build" -DQEL_BUILD_BENCH=ON -DQEL_BUILD_TESTS=OFF

rm -rf "$results"
mkdir -p "$results/work"
bench="$build/bench/qel_bench"
host="$build/host/qel-host"
# prepare rewrites its trace file in the working directory: keep it out of the source tree.
cd "$results/work"

echo "qel: benchmarks (default llvmpipe threads)" >&2
# Repetitions of all benchmarks run interleaved at random, so that a figure and its baseline
# see the same drift of a shared machine; the table takes medians.
"$bench" --benchmark_enable_random_interleaving=true --benchmark_repetitions=5 --benchmark_min_time=0.3 \
  --benchmark_report_aggregates_only=true --benchmark_out="$results/main.json" --benchmark_out_format=json

# llvmpipe reads LP_NUM_THREADS when the context is made: one process per setting.
for threads in 1 2; do
  echo "qel: tunnel frame and fill floor at 1024x1024 with LP_NUM_THREADS=$threads" >&2
  LP_NUM_THREADS=$threads "$bench" --benchmark_filter='^tunnel_frame/1024x1024' \
    --benchmark_enable_random_interleaving=true --benchmark_repetitions=5 --benchmark_min_time=0.3 \
    --benchmark_report_aggregates_only=true --benchmark_out="$results/threads-$threads.json" --benchmark_out_format=json
done

# qel-host render end to end: render, read back, encode, write. Two runs of different
# lengths; the difference divided by the frames between them is the cost of a frame without
# the start-up (plug-in, context, textures, prepare).
host_run() {
  local frames="$1" out="$results/work/host-$1"
  local start end
  start=$(date +%s.%N)
  "$host" render --size 1024x1024 --frames "$frames" --position 0:$((frames / 2)) --out "$out" >/dev/null
  end=$(date +%s.%N)
  rm -rf "$out"
  python3 -c "print($end - $start)"
}
# The module's frame alone is timed again between the host's runs, so both see the same load.
echo "qel: qel-host render at 1024x1024 with PNG output, and the module's frame between its runs" >&2
host_runs=()
for repeat in 1 2 3; do
  host_runs+=("{\"frames\": 120, \"seconds\": $(host_run 120)}" "{\"frames\": 20, \"seconds\": $(host_run 20)}")
  "$bench" --benchmark_filter='^tunnel_frame/1024x1024' --benchmark_min_time=0.3 \
    --benchmark_out="$results/host-frame-$repeat.json" --benchmark_out_format=json >/dev/null
done
( IFS=,; echo "{\"size\": \"1024x1024\", \"output\": \"png\", \"runs\": [${host_runs[*]}]}" ) > "$results/host.json"

python3 "$root/scripts/bench_table.py" --results "$results" "${publish[@]}"
