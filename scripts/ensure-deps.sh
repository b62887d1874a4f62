#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs whatever of scripts/debian-packages.txt is missing. Quiet and fast when all is there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mapfile -t wanted < <(grep -v '^\s*#' "$here/debian-packages.txt" | sed '/^\s*$/d')
missing=()
for package in "${wanted[@]}"; do
  status="$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)"
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "qel: these Debian packages are missing and this user can neither install them (not root) nor use sudo:" >&2
  echo "  ${missing[*]}" >&2
  echo "qel: install them as root with: apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "qel: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
