#!/usr/bin/env bash
# The main job: installs what is missing, builds, and renders the tunnel with qel-host on its
# built-in defaults (the tunnel plug-in, built-in textures, the child cube) into out/: PNG
# frames, a contact sheet, and a video when ffmpeg is installed.
#
# render's defaults are the demo: 120 frames of positions 1 to 61, the child cube 0.1 path
# units ahead of the camera, where it is in sight. Extra arguments go to `qel-host render` and
# win over these, e.g.
#   bash scripts/demo.sh --size 1024x1024 --frames 300 --trans-position 0.5
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/ensure-deps.sh"
bash "$root/scripts/build.sh" "$root/build"
out="$root/out"
mkdir -p "$out"
video=()
if command -v ffmpeg >/dev/null 2>&1; then
  video=(--video "$out/tunnel.mp4")
else
  echo "demo: ffmpeg is not installed, so no video (apt-get install ffmpeg adds it)" >&2
fi
"$root/build/host/qel-host" render --out "$out/frames" --sheet "$out/sheet.png" \
  "${video[@]}" "$@"
echo "demo: results in $out/ (frames/frame-*.png, sheet.png$([ ${#video[@]} -gt 0 ] && echo ', tunnel.mp4'))"
