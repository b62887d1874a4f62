#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The libFuzzer targets: qel_array and qel_text operations, and the path's seek, advance and
# evaluate with arbitrary floats, each built with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer in $QEL_FUZZ_BUILD_DIR (default build-fuzz/).
#   scripts/fuzz.sh [SECONDS]   each target for SECONDS (default 60), its corpus kept in
#                               build-fuzz/corpus/<target> from run to run
#   scripts/fuzz.sh --ci        each target for a fixed 50,000 inputs from a fixed seed and an
#                               empty corpus, as the test command runs them
# A finding stops the run with a non-zero status and prints the fuzzer's report; the input that
# caused it is written into the build folder (crash-..., leak-..., timeout-...).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${QEL_FUZZ_BUILD_DIR:-$root/build-fuzz}"
targets=(array text path)
ci=0
seconds=60
case "${1:-}" in
  --ci) ci=1 ;;
  "") ;;
  *)
    [[ "$1" =~ ^[1-9][0-9]*$ ]] || { echo "usage: scripts/fuzz.sh [SECONDS | --ci]" >&2; exit 2; }
    seconds="$1"
    ;;
esac

bash "$root/scripts/ensure-deps.sh"
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DQEL_BUILD_FUZZ=ON -DQEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]/#/qel_fuzz_}" -- --no-print-directory >/dev/null

passed=0
for target in "${targets[@]}"; do
  fuzzer="$dir/fuzz/qel_fuzz_$target"
  log="$dir/fuzz-$target.log"
  options=(-max_len=4096 -artifact_prefix="$dir/")
  if [[ $ci -eq 1 ]]; then
    echo "fuzz: $target, 50000 inputs"
    options+=(-runs=50000 -seed=1)
  else
    corpus="$dir/corpus/$target"
    mkdir -p "$corpus"
    echo "fuzz: $target, $seconds s (corpus $corpus)"
    options+=(-max_total_time="$seconds" "$corpus")
  fi
  if "$fuzzer" "${options[@]}" >"$log" 2>&1; then
    grep -E '^Done [0-9]+ runs' "$log" || tail -n 1 "$log"
  else
    cat "$log" >&2
    echo "fuzz: $target FAILED (report above; log in $log)" >&2
    echo "fuzz: $passed targets passed, 1 failed"
    exit 1
  fi
  passed=$((passed + 1))
done
echo "fuzz: $passed targets passed, 0 failed"
