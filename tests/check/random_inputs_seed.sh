#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Inputs driven to new values every frame, from a seed: the seed is printed, a failure names
# its frame, the seed and the values, the same seed fails at the same frame again, another
# seed elsewhere, and with --repeat the failure names its repetition and seed.
#   random_inputs_seed.sh HOST PLUGIN   (PLUGIN fails frames.random_inputs at seed 5)
set -euo pipefail
host="$1" plugin="$2"
fail() { echo "random_inputs_seed: $*" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The verdict and message of frames.random_inputs, from the JSON of a run with these options.
run() {
  "$host" check --plugin "$plugin" --only frames.random_inputs "$@" -y --json "$work/run.json" >"$work/table.txt" 2>/dev/null || true
  jq -r '.results[] | select(.name == "frames.random_inputs") | .verdict + ": " + .message' "$work/run.json"
}
first="$(run --seed 5)"
head -1 "$work/table.txt" | grep -q ', seed 5$' || fail "the seed is not printed: $(head -1 "$work/table.txt")"
[[ "$(jq .seed "$work/run.json")" == 5 ]] || fail "the JSON does not hold the seed"
again="$(run --seed 5)"
other="$(run --seed 6)"
repeated="$(run --seed 5 --repeat 3)"
printf '%s\n' "$first" "$other" "$repeated"
[[ $first =~ ^fail:\ matrix\ stacks\ unbalanced\ after\ the\ frame\ \(frame\ [0-9]+\ of\ --seed\ 5:\ position\ =\ [0-9.e+]+\) ]] \
  || fail "no failure naming the frame, the seed and the value"
[[ $first == "$again" ]] || fail "the same seed failed elsewhere"
[[ $other != "$first" && $other == *"--seed 6:"* ]] || fail "another seed failed at the same frame"
[[ $repeated == "fail: repetition 1 of 3 (--seed 5): ${first#fail: }" ]] || fail "the repetition is not named"
echo "random_inputs_seed: as expected"
