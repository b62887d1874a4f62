#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Puts the licence's SPDX line at the top of every tracked source file that lacks it:
#   // SPDX-License-Identifier: MIT     C++ sources and headers
#   # SPDX-License-Identifier: MIT      CMake files, shell and Python scripts
# as the first line, or right after a "#!" line. A file that has such a line in one of those
# places (any SPDX identifier) is left alone, so a second run changes nothing. Other tracked files (Markdown, JSON,
# pictures, linker scripts, lists) are not sources and are left alone too.
#   scripts/add-spdx.sh [REPOSITORY]     (default: the repository this script is in)
# Prints each file it changes.
set -euo pipefail
repo="${1:-$(dirname "$0")/..}"
cd "$repo"
spdx="SPDX-License-Identifier: MIT"

# The comment a file's SPDX line starts with, or nothing for a file that is not a source.
comment_of() {
  case "$1" in
    *.cpp | *.h | *.hpp | *.c | *.cc) echo "//" ;;
    CMakeLists.txt | */CMakeLists.txt | *.cmake | *.cmake.in | *.sh | *.py) echo "#" ;;
    *.*) ;;
    *) # No extension: a script when it starts with a "#!" line.
      if head -c 2 -- "$1" | grep -q '^#!'; then echo "#"; fi ;;
  esac
}

git ls-files -z | while IFS= read -r -d '' file; do
  [[ -f "$file" && ! -L "$file" ]] || continue
  comment="$(comment_of "$file")"
  [[ -n "$comment" ]] || continue
  head -n 2 -- "$file" | grep -qE '^(//|#) SPDX-License-Identifier: ' && continue
  line="$comment $spdx"
  tmp="$(mktemp "$file.spdx.XXXXXX")"
  if head -c 2 -- "$file" | grep -q '^#!'; then
    # read, not head: a "#!" line without a newline after it still gets one.
    { IFS= read -r shebang || true; printf '%s\n%s\n' "$shebang" "$line"; cat; } <"$file" >"$tmp"
  else
    { printf '%s\n' "$line"; cat -- "$file"; } >"$tmp"
  fi
  chmod --reference="$file" "$tmp"
  mv -- "$tmp" "$file"
  echo "$file"
done
