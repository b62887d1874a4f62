#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmarks: builds with the benchmarks on, runs them on the headless context, times
# qel-host render end to end, and prints the ratios against their targets.
#
#   bash scripts/bench.sh            # run and print
#   bash scripts/bench.sh --publish  # also rewrite the figures in docs/BENCHMARKS.md and docs/bench-chart.svg
#
# The chart is drawn with matplotlib (python3-matplotlib, in scripts/debian-packages.txt).
#
# The build goes to build-bench/ (QEL_BENCH_BUILD overrides), the JSON results to
# build-bench/bench-results/. Takes a few minutes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
publish=()
case "${1:-}" in
  --publish) publish=(--page "$root/docs/BENCHMARKS.md" --chart "$root/docs/bench-chart.svg") ;;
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

# qel-host render end to end: render, read back, encode, write. Runs of two lengths; the
# difference divided by the frames between them is the cost of a frame without the start-up
# (plug-in, context, textures, prepare) and the finish. Each run's `--time` line is kept.
# `runner` is what the runs go through (nothing, or taskset for the pinned case), `render_extra` more
# options for render.
runner=()
render_extra=()
host_run() {
  local frames="$1" out="$results/work/host-$1"
  local start end timing
  # The shell's own clock, so that no process started to read it adds to the run.
  start=$EPOCHREALTIME
  timing=$("${runner[@]}" "$host" render --size 1024x1024 --frames "$frames" --position 0:$((frames / 2)) \
    --out "$out" --time "${render_extra[@]}" | grep '^time:')
  end=$EPOCHREALTIME
  rm -rf "$out"
  python3 -c 'import json, sys; print(json.dumps({"frames": int(sys.argv[1]), "seconds": float(sys.argv[3]) - float(sys.argv[2]), "time": sys.argv[4]}))' \
    "$frames" "$start" "$end" "$timing"
}
# Five pairs of runs of 60 and 20 frames into $1, the module's frame timed again between
# them (as $2-N.json), so that both see the same load.
host_series() {
  local json="$1" frame_prefix="$2" runs=() repeat
  for repeat in 1 2 3 4 5; do
    runs+=("$(host_run 60)" "$(host_run 20)")
    "${runner[@]}" "$bench" --benchmark_filter='^tunnel_frame/1024x1024' --benchmark_min_time=0.3 \
      --benchmark_out="$results/$frame_prefix-$repeat.json" --benchmark_out_format=json >/dev/null
  done
  local runner_text="${runner[*]}" options_text="${render_extra[*]}"
  ( IFS=,; echo "{\"size\": \"1024x1024\", \"output\": \"png\", \"runner\": \"$runner_text\", \"render_options\": \"$options_text\", \"runs\": [${runs[*]}]}" ) > "$json"
}
echo "qel: qel-host render at 1024x1024 with PNG output, and the module's frame between its runs" >&2
host_series "$results/host.json" host-frame
# Pinned to two CPUs, as a container or a render farm's slot may be: the encoder threads
# follow the affinity mask. Then once more with as many encoders as the machine has CPUs but
# one, as a count taken from the machine's CPUs rather than the mask's used to give.
if [[ $(nproc) -ge 2 ]] && command -v taskset >/dev/null; then
  runner=(taskset -c 0,1)
  echo "qel: the same pinned to CPUs 0 and 1 (taskset -c 0,1)" >&2
  host_series "$results/host-pinned.json" host-pinned-frame
  render_extra=(--threads "$(( $(nproc --all) > 1 ? $(nproc --all) - 1 : 1 ))")
  echo "qel: pinned, with ${render_extra[*]}" >&2
  host_series "$results/host-pinned-machine-threads.json" host-pinned-machine-frame
  runner=()
  render_extra=()
fi

# Debian's own Python, where python3-matplotlib is installed, even when another python3 comes
# first in PATH.
python=/usr/bin/python3
[[ -x "$python" ]] || python=python3
"$python" "$root/scripts/bench_table.py" --results "$results" "${publish[@]}"
