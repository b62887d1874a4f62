#!/usr/bin/env bash
# The main job: installs what is missing, builds, and renders the tunnel with qel-host on its
# built-in defaults (the tunnel plug-in, built-in textures, the child cube) into out/.
# Extra arguments go to `qel-host render`, e.g. scripts/demo.sh --size 1024x1024 --frames 300.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/ensure-deps.sh"
bash "$root/scripts/build.sh" "$root/build"
mkdir -p "$root/out"
"$root/build/host/qel-host" render --out "$root/out/frames" --sheet "$root/out/sheet.png" "$@"
