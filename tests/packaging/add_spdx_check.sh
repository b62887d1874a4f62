#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/add-spdx.sh on copies, never on the tree: a small repository of each kind of file,
# and a clone of this repository's last commit, whose sources must all have the line already.
#   add_spdx_check.sh SOURCE_DIR SCRATCH
set -euo pipefail
source_dir="$1"
scratch="$2"
script="$source_dir/scripts/add-spdx.sh"
fail() { echo "FAILED: $*" >&2; exit 1; }
rm -rf "$scratch"
mkdir -p "$scratch"

# The kinds of file, and what each must look like afterwards.
repo="$scratch/kinds"
mkdir -p "$repo/src" "$repo/cmake"
git -C "$repo" init -q
printf 'int main() {}\n' >"$repo/src/main.cpp"
printf '#pragma once\n' >"$repo/src/api.h"
printf 'cmake_minimum_required(VERSION 3.25)\n' >"$repo/src/CMakeLists.txt"
printf 'set(x 1)\n' >"$repo/cmake/Tool.cmake"
printf '#!/usr/bin/env bash\necho hi\n' >"$repo/run.sh"
printf '#!/usr/bin/env bash' >"$repo/run-no-newline"
printf '#!/usr/bin/env python3\nprint(1)\n' >"$repo/tool.py"
printf 'echo sourced\n' >"$repo/lib.sh"
printf '#!/bin/sh\n# writes "# SPDX-License-Identifier: MIT" into others\n' >"$repo/writer.sh"
printf '// SPDX-License-Identifier: MIT\nint kept;\n' >"$repo/src/done.cpp"
printf '#!/bin/sh\n# SPDX-License-Identifier: MIT\nexit 0\n' >"$repo/done.sh"
printf '# Title\n' >"$repo/README.md"
printf '{}\n' >"$repo/data.json"
printf 'plain list\n' >"$repo/notes"
printf 'int untracked;\n' >"$repo/src/untracked.cpp"
chmod +x "$repo/run.sh" "$repo/run-no-newline" "$repo/tool.py"
git -C "$repo" add src/main.cpp src/api.h src/CMakeLists.txt cmake/Tool.cmake run.sh run-no-newline tool.py \
  lib.sh writer.sh src/done.cpp done.sh README.md data.json notes
cp -a "$repo" "$scratch/kinds-before"

bash "$script" "$repo" >"$scratch/first.out"
# expect FILE LINE...: FILE holds exactly these lines.
expect() {
  local file="$1"; shift
  diff <(printf '%s\n' "$@") "$repo/$file" >/dev/null || { cat "$repo/$file" >&2; fail "$file is not as expected"; }
}
expect src/main.cpp '// SPDX-License-Identifier: MIT' 'int main() {}'
expect src/api.h '// SPDX-License-Identifier: MIT' '#pragma once'
expect src/CMakeLists.txt '# SPDX-License-Identifier: MIT' 'cmake_minimum_required(VERSION 3.25)'
expect cmake/Tool.cmake '# SPDX-License-Identifier: MIT' 'set(x 1)'
expect run.sh '#!/usr/bin/env bash' '# SPDX-License-Identifier: MIT' 'echo hi'
expect run-no-newline '#!/usr/bin/env bash' '# SPDX-License-Identifier: MIT'
expect tool.py '#!/usr/bin/env python3' '# SPDX-License-Identifier: MIT' 'print(1)'
expect lib.sh '# SPDX-License-Identifier: MIT' 'echo sourced'
expect writer.sh '#!/bin/sh' '# SPDX-License-Identifier: MIT' '# writes "# SPDX-License-Identifier: MIT" into others'
for file in src/done.cpp done.sh README.md data.json notes src/untracked.cpp; do
  cmp -s "$repo/$file" "$scratch/kinds-before/$file" || fail "$file changed, though it has the line or is no tracked source"
done
for file in run.sh run-no-newline tool.py; do
  [[ -x "$repo/$file" ]] || fail "$file lost its executable bit"
done
[[ "$(sort "$scratch/first.out")" == "$(printf '%s\n' cmake/Tool.cmake lib.sh run-no-newline run.sh src/CMakeLists.txt \
  src/api.h src/main.cpp tool.py writer.sh | sort)" ]] || fail "the first run listed: $(tr '\n' ' ' <"$scratch/first.out")"
# A second run changes nothing and says so by listing nothing.
cp -a "$repo" "$scratch/kinds-once"
bash "$script" "$repo" >"$scratch/second.out"
[[ ! -s "$scratch/second.out" ]] || fail "the second run changed $(tr '\n' ' ' <"$scratch/second.out")"
diff -r --exclude=.git "$scratch/kinds-once" "$repo" >/dev/null || fail "the second run changed the files"

# This repository, as committed: every C++ file, CMake file and script has the line near its
# top (a new file without it fails here; scripts/add-spdx.sh adds it), so a run on a clone of
# the last commit changes nothing, and the scripts still parse.
git clone -q --no-hardlinks "$source_dir" "$scratch/tree"
(cd "$scratch/tree" && git ls-files -- '*.cpp' '*.h' '*.cmake' '*.cmake.in' '*CMakeLists.txt' '*.sh' '*.py') |
  while read -r file; do
    head -n 2 -- "$scratch/tree/$file" | grep -qE '^(//|#) SPDX-License-Identifier: MIT$' \
      || fail "$file has no SPDX line (bash scripts/add-spdx.sh adds it)"
  done
bash "$script" "$scratch/tree" >"$scratch/tree.out"
[[ ! -s "$scratch/tree.out" ]] || fail "the run on a clone of the tree changed $(head -3 "$scratch/tree.out")"
(cd "$scratch/tree" && git ls-files -- '*.sh') | while read -r file; do
  bash -n "$scratch/tree/$file" || fail "$file no longer parses"
done
echo "add-spdx.sh: every source file of the tree has its SPDX line"
