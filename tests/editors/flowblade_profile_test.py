#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The shipped source clip against Flowblade's own test of an MLT file opened as media.

Flowblade opens an MLT XML file as a clip only when its <profile> matches the project's in
every field it compares, the description included. The pages tell the user to add a profile
line to qel_tunnel.mlt for a 1080p 30 project: that line, as the pages give it, added to the
shipped clip, must pass Flowblade's comparison against MLT's atsc_1080p_30 profile, and the
clip without it must not (which is why the pages ask for it).

Runs Flowblade's installed Python modules with Debian's interpreter (MLT's bindings are
installed for it); skips (77) where Flowblade is not installed.
"""
import argparse
import glob
import os
import re
import sys
import tempfile

FLOWBLADE = "/usr/share/flowblade/Flowblade"
PROJECT_PROFILE = "atsc_1080p_30"


def skip(reason):
    print("SKIP:", reason)
    sys.exit(77)


def profile_line(pages):
    """The first <profile .../> element of the pages, as written there."""
    for page in pages:
        with open(page, encoding="utf-8") as f:
            text = f.read()
        found = re.search(r"<profile\s[^>]*/>", text, re.S)
        if found:
            return page, " ".join(found.group(0).split())
    return None, None


def with_profile(clip, line, out):
    with open(clip, encoding="utf-8") as f:
        text = f.read()
    opening = re.search(r"<mlt\b[^>]*>", text)
    assert opening, f"{clip} has no <mlt> element"
    with open(out, "w", encoding="utf-8") as f:
        f.write(text[: opening.end()] + "\n  " + line + text[opening.end():])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--clip", required=True)
    parser.add_argument("--pages", required=True, help="the project's folder: README.md and docs/*.md")
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(FLOWBLADE, "mltprofiles.py")):
        skip("Flowblade is not installed (Debian: flowblade)")
    sys.path.insert(0, FLOWBLADE)
    try:
        import mlt7 as mlt
        import mltprofiles
    except ImportError as missing:
        skip(f"Flowblade's modules cannot be loaded here: {missing}")
    mlt.Factory().init()
    project = mlt.Profile(PROJECT_PROFILE)

    pages = [os.path.join(args.pages, "README.md")] + sorted(glob.glob(os.path.join(args.pages, "docs", "*.md")))
    page, line = profile_line(pages)
    assert line, "no page gives a <profile .../> line for the Flowblade source clip"
    print(f"the profile line of {os.path.relpath(page, args.pages)}: {line}")

    bare_match, _ = mltprofiles.is_mlt_xml_profile_match_to_profile(args.clip, project)
    assert not bare_match, "Flowblade takes the clip without a profile: the pages need not ask for one"
    with tempfile.TemporaryDirectory() as work:
        clip = os.path.join(work, "qel_tunnel.mlt")
        with_profile(args.clip, line, clip)
        match, described = mltprofiles.is_mlt_xml_profile_match_to_profile(clip, project)
        assert match, (f"Flowblade refuses the clip with the pages' profile line (it read '{described}', "
                       f"the project is '{project.description()}')")
    print(f"Flowblade takes the clip with that line in a '{project.description()}' project")


if __name__ == "__main__":
    main()
