#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the project's Markdown pages against the tree they describe.

    python3 tests/docs/docs_check.py SOURCE_DIR links   # README.md and docs/*.md
    python3 tests/docs/docs_check.py SOURCE_DIR paths   # docs/ARCHITECTURE.md

links: every relative link (images too) names a file that exists, and an anchor (#...) names a
heading of the page it points to, as the web view of a repository makes anchors from headings.
paths: every file or folder that docs/ARCHITECTURE.md names in backticks exists: a path from
the top of the tree or from a part's folder (an include path such as `gl/headless_gl.h` is
from hosting/), a bare file name somewhere in the tree. So the map cannot go on naming a file
after it has moved or gone.

Prints each problem on a line of its own and exits 1 when there is one.
"""

import os
import re
import sys

LINK = re.compile(r"\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^\s*(```|~~~)")
CODE = re.compile(r"`([^`\n]+)`")
# What the map names as a file of the tree, by how its name ends.
SOURCE_FILE = re.compile(r"^[\w./-]+\.(h|cpp|cmake|map|md|txt|sh|py|supp|in)$")
# The folders include paths and part-relative names start from.
PART_FOLDERS = ["", "hosting", "host", "bridges/frei0r", "bridges", "framework", "math",
                "modules/tunnel", "modules", "plugin", "tests", "bench", "scripts", "cmake", "examples"]


def lines_outside_fences(text):
    inside = False
    for line in text.splitlines():
        if FENCE.match(line):
            inside = not inside
            continue
        if not inside:
            yield line


def slug(heading):
    """The anchor of a heading: lower case, code marks and punctuation gone, spaces as hyphens."""
    text = heading.strip().lower()
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    seen = {}
    result = set()
    with open(path, encoding="utf-8") as f:
        for line in lines_outside_fences(f.read()):
            match = HEADING.match(line)
            if not match:
                continue
            base = slug(match.group(1))
            count = seen.get(base, 0)
            seen[base] = count + 1
            result.add(base if count == 0 else f"{base}-{count}")
    return result


def check_links(root):
    pages = [os.path.join(root, "README.md")]
    docs = os.path.join(root, "docs")
    pages += sorted(os.path.join(docs, name) for name in os.listdir(docs) if name.endswith(".md"))
    problems = []
    for page in pages:
        with open(page, encoding="utf-8") as f:
            text = "\n".join(lines_outside_fences(f.read()))
        for target in LINK.findall(text):
            if re.match(r"^[a-z]+:", target):
                continue
            file_part, _, anchor = target.partition("#")
            where = os.path.normpath(os.path.join(os.path.dirname(page), file_part)) if file_part else page
            name = os.path.relpath(page, root)
            if not os.path.exists(where):
                problems.append(f"{name}: the link {target} names {os.path.relpath(where, root)}, which does not exist")
            elif anchor and where.endswith(".md") and anchor not in anchors(where):
                problems.append(f"{name}: the link {target}: no heading of {os.path.relpath(where, root)} has the anchor #{anchor}")
    return problems


def tree_files(root):
    names = set()
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [d for d in subfolders if not d.startswith(".") and not d.startswith("build")]
        names.update(files)
    return names


def check_paths(root):
    page = os.path.join(root, "docs", "ARCHITECTURE.md")
    with open(page, encoding="utf-8") as f:
        text = f.read()
    basenames = tree_files(root)
    problems = []
    named = set()
    for code in CODE.findall(text):
        for word in re.split(r"[\s,]+", code.strip('"')):
            word = word.strip('"()')
            named.add(word)
    for word in sorted(named):
        is_folder = word.endswith("/") and re.match(r"^[\w./-]+/$", word)
        if not is_folder and not SOURCE_FILE.match(word):
            continue
        if "/" not in word.rstrip("/"):
            if is_folder:
                found = any(os.path.isdir(os.path.join(root, part, word)) for part in PART_FOLDERS)
            else:
                found = word in basenames
        else:
            found = any(os.path.exists(os.path.join(root, part, word)) for part in PART_FOLDERS)
        if not found:
            problems.append(f"docs/ARCHITECTURE.md names `{word}`, which is not in the tree")
    if not named:
        problems.append("docs/ARCHITECTURE.md names no paths: the check read nothing")
    return problems


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("links", "paths"):
        sys.exit(__doc__.strip().splitlines()[2])
    root = sys.argv[1]
    problems = check_links(root) if sys.argv[2] == "links" else check_paths(root)
    for problem in problems:
        print(problem)
    print(f"{sys.argv[2]}: {len(problems)} problem(s)")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
