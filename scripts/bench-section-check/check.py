#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks that scripts/bench_table.py writes the benchmark section of docs/BENCHMARKS.md
as expected.

results-full/ is a whole run of scripts/bench.sh (every benchmark, the threads runs, the three
qel-host series); results-partial/ only main.json, without the PNG, paired and qel-host figures,
so that the section's optional parts are left out. expected-*.md are the sections written from
them, the chart named in the full one. Run by hand after a change to bench_table.py or
bench-section.md.in:

    python3 scripts/bench-section-check/check.py

A difference is printed as a diff and fails. When a change of the text is meant, rewrite the
expected files with --update and read their diff before committing it.
"""

import difflib
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
import bench_table  # noqa: E402

CASES = [("full", "docs/bench-chart.svg"), ("partial", None)]


def differences(expected_path, actual):
    with open(expected_path, encoding="utf-8") as f:
        expected = f.read()
    return list(difflib.unified_diff(expected.splitlines(True), actual.splitlines(True),
                                     expected_path, "written now"))


def main():
    update = sys.argv[1:] == ["--update"]
    failed = False
    for case, chart in CASES:
        results = bench_table.Results(os.path.join(HERE, f"results-{case}"))
        section = bench_table.markdown(results, chart, "docs/BENCHMARKS.md") + "\n"
        expected = os.path.join(HERE, f"expected-{case}.md")
        if update:
            with open(expected, "w", encoding="utf-8") as f:
                f.write(section)
            continue
        diff = differences(expected, section)
        if diff:
            sys.stdout.writelines(diff)
            failed = True
        print(f"{case}: {'DIFFERENT' if diff else 'same'}")
    # The command line's --page replaces the section between its markers and nothing else.
    with tempfile.TemporaryDirectory() as work:
        page = os.path.join(work, "BENCHMARKS.md")
        with open(page, "w", encoding="utf-8") as f:
            f.write(f"before\n{bench_table.BEGIN}\nold figures\n{bench_table.END}\nafter\n")
        subprocess.run([sys.executable, os.path.join(os.path.dirname(HERE), "bench_table.py"), "--results",
                        os.path.join(HERE, "results-partial"), "--page", page],
                       check=True, stdout=subprocess.DEVNULL)
        with open(page, encoding="utf-8") as f:
            written = f.read()
        with open(os.path.join(HERE, "expected-partial.md"), encoding="utf-8") as f:
            wanted = f"before\n{f.read()}after\n"
        same = written == wanted
        failed = failed or not same
        print(f"--page: {'same' if same else 'DIFFERENT'}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
