#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The soak run: drives the tunnel plug-in for 100,000 frames at 64x64 on a headless context,
# `position` sweeping the whole tube and beyond, and checks every 1,000 frames that resident
# memory has not grown since the warm-up and the plug-in has made no heap allocation since then,
# the matrix stacks are where they started and GL reports no error. The software rasteriser runs
# without threads (LP_NUM_THREADS=0), whose memory would otherwise grow for tens of thousands of
# frames on its own. Prints its figures at the end and exits non-zero on any failure.
#   scripts/soak.sh [--frames N] [--size PIXELS] [--warm-up FRAMES] [--trace]
# Builds the soak program into $QEL_BUILD_DIR (default build/) first if it is out of date.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${QEL_BUILD_DIR:-$root/build}"
bash "$root/scripts/ensure-deps.sh"
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --target qel_soak -j "$(nproc)" -- --no-print-directory >/dev/null
exec "$dir/tests/reliability/qel_soak" "$@"
