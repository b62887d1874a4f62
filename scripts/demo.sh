#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The main job: installs what is missing, builds what the README uses (qel-host, the tunnel
# plug-in, the frei0r bridges, the OBS source: everything an install copies), and renders
# the tunnel with qel-host on its built-in defaults (the tunnel plug-in, built-in textures, the
# child cube) into out/: PNG frames, a contact sheet, and a video when ffmpeg is installed.
#
# render's defaults are the demo: 120 frames of positions 1 to 61, the child cube 0.1 path
# units ahead of the camera, where it is in sight. Extra arguments go to `qel-host render` and
# win over these, e.g.
#   bash scripts/demo.sh --size 1024x1024 --frames 300 --trans-position 0.5
# The last line names where the results went (--out, --sheet, --video and --y4m among the
# arguments move them).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
bash "$root/scripts/ensure-deps.sh"
# What the README's commands after this one use, and what `cmake --install build` copies; the
# tests are left to scripts/build.sh or scripts/test.sh, which build them into the same folder.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target qel_installable -- --no-print-directory

out="$root/out"
mkdir -p "$out"
video=()
if command -v ffmpeg >/dev/null 2>&1; then
  video=(--video "$out/tunnel.mp4")
else
  echo "demo: ffmpeg is not installed, so no video (apt-get install ffmpeg adds it)" >&2
fi
# out/frames/ holds the demo's last run only: frame files of a run of another length there
# are removed. A folder the user names with --out is left as render leaves it (refused when it
# holds another run's frames, unless --clean-out is given too).
clean=(--clean-out)
for arg in "$@"; do
  [[ "$arg" != --out && "$arg" != --out=* ]] || clean=()
done
# The sheet and the video are the demo's own, from its last run: -y replaces them.
"$build/host/qel-host" render -y --out "$out/frames" "${clean[@]}" --sheet "$out/sheet.png" "${video[@]}" "$@"

# Where render wrote, as it reads its options: the last of each wins, "--out DIR" or
# "--out=DIR".
declare -A went=([--out]="$out/frames" [--sheet]="$out/sheet.png" [--video]="${video[1]:-}" [--y4m]="")
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case "${args[i]}" in
    --out | --sheet | --video | --y4m) went[${args[i]}]="${args[i + 1]:-}"; i=$((i + 1)) ;;
    --out=* | --sheet=* | --video=* | --y4m=*) went[${args[i]%%=*}]="${args[i]#*=}" ;;
  esac
done
results="frames in ${went[--out]%/}/ (frame-*.png), contact sheet ${went[--sheet]}"
[[ -z "${went[--video]}" ]] || results+=", video ${went[--video]}"
[[ -z "${went[--y4m]}" || "${went[--y4m]}" == - ]] || results+=", y4m ${went[--y4m]}"
echo "demo: $results"
