#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the OBS source costs OBS beside a Media Source looping a video of the same flight:
# builds the OBS source, the tunnel plug-in and qel-host, runs OBS Studio under Xvfb with each
# scene in alternating rounds (scripts/obs_cost.py says how) and prints the figures.
#
#   bash scripts/obs-cost.sh            # run and print
#   bash scripts/obs-cost.sh --publish  # also rewrite its section of docs/BENCHMARKS.md
#
# The build goes to build/ (QEL_OBS_COST_BUILD overrides), OBS's configuration and the
# pictures to <build>/obs-cost/. Takes about six minutes; exits 1 when the ratio is over its
# target.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
page=()
case "${1:-}" in
  --publish) page=(--page "$root/docs/BENCHMARKS.md") ;;
  "") ;;
  *) echo "usage: bash scripts/obs-cost.sh [--publish]" >&2; exit 2 ;;
esac

build="${QEL_OBS_COST_BUILD:-$root/build}"
bash "$root/scripts/ensure-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 4 --target qel_tunnel_obs qel_tunnel_plugin qel_host -- --no-print-directory
/usr/bin/python3 "$root/scripts/obs_cost.py" --plugin "$build/obs-plugins/qel-tunnel.so" \
  --data "$build/bridges/obs/qel_tunnel_obs_data" --qel-host "$build/host/qel-host" \
  --work "$build/obs-cost" "${page[@]}"
