#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The README's picture: the demo's run (render's defaults, which demo.sh uses too: 120 frames,
# the child cube 0.1 path units ahead) as a contact sheet of 16 frames, written to
# docs/demo-sheet.png.
# scripts/readme-picture.sh [BUILD_DIR]; the frames are kept small so the picture stays light.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
bash "$root/scripts/ensure-deps.sh"
bash "$root/scripts/build.sh" "$build"
mkdir -p "$root/docs"
"$build/host/qel-host" render -y --size 160x160 --sheet "$root/docs/demo-sheet.png"
