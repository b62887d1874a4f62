#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Opens an editor's window with the bridges' descriptions installed for it, and finds the tunnel
in what it lists:

    editor_window_test.py kdenlive|shotcut --work DIR --bridges DIR --editors DIR
                          --mlt-modules DIR --third-party QEL_THIRD_PARTY_RUN

The descriptions are staged under DIR, never in the machine's /usr/share: Kdenlive looks its
effects and generators up through XDG_DATA_DIRS; Shotcut reads QML filters only from
share/shotcut/qml beside its program, so the test runs a copy of the program in a tree of links
to the installed one with the filter's folder added. The editor runs under a private Xvfb with a
private HOME, in a network namespace with no network and a D-Bus session of its own, confined
by qel_third_party_run (frei0r: the bridges built here only) with a time limit; editor_session.py
does the looking inside that. Exits 0 when the editor listed the tunnel, 1 when not, and 77
(skipped, with the reason on standard output) in a sanitized tree, when the editor or what the
test drives it with is not installed, or when the editor cannot start here.
"""

import argparse
import os
import shutil
import subprocess
import sys

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
# What the session needs besides the editor, by program and the Debian package that has it.
TOOLS = {"Xvfb": "xvfb", "dbus-run-session": "dbus", "unshare": "util-linux",
         "xdotool": "xdotool", "import": "imagemagick"}
EDITOR_PACKAGES = {"kdenlive": "kdenlive", "shotcut": "shotcut"}


def skip(reason):
    print("SKIP: " + reason)
    sys.exit(SKIP)


def check_prerequisites(editor):
    if shutil.which(editor) is None:
        skip(f"{editor} is not installed (Debian package {EDITOR_PACKAGES[editor]})")
    for program, package in TOOLS.items():
        if shutil.which(program) is None:
            skip(f"{program} is not installed (Debian package {package})")
    probe = subprocess.run([sys.executable, "-c", "import pyatspi"], capture_output=True)
    if probe.returncode != 0:
        skip("the accessibility client pyatspi is not installed for " + sys.executable
             + " (Debian package python3-pyatspi)")
    if os.geteuid() != 0:
        probe = subprocess.run(["unshare", "--user", "--map-root-user", "--net", "true"], capture_output=True)
        if probe.returncode != 0:
            skip("cannot make a network namespace here: " + probe.stderr.decode(errors="replace").strip())


def start_xvfb(work):
    """A private X server: its display number comes through -displayfd, so that parallel
    tests never share one."""
    read_end, write_end = os.pipe()
    log = open(os.path.join(work, "xvfb.log"), "w")
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1000x24",
                               "-nolisten", "tcp", "-noreset"],
                              pass_fds=(write_end,), stdout=log, stderr=log)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as said:
        while not number.endswith(b"\n"):
            c = said.read(1)
            if not c:
                break
            number += c
    if not number.strip():
        server.kill()
        skip("Xvfb did not start: " + open(os.path.join(work, "xvfb.log")).read())
    return server, ":" + number.decode().strip()


def stage_kdenlive(stage, editors):
    """Kdenlive's data folders: ours first, the machine's after it."""
    data = os.path.join(stage, "data")
    shutil.copytree(os.path.join(editors, "kdenlive"), os.path.join(data, "kdenlive"))
    dirs = os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share"
    return ["kdenlive"], {"XDG_DATA_DIRS": data + ":" + dirs}


def stage_shotcut(stage, editors):
    """A copy of Shotcut's program in a tree of links to its installed data, where qml/filters
    holds the installed filters and ours. Shotcut finds its data from where its program file
    lies (a link would resolve to /usr/bin), so the program itself is copied."""
    program = os.path.realpath(shutil.which("shotcut"))
    installed = os.path.join(os.path.dirname(os.path.dirname(program)), "share", "shotcut")
    tree = os.path.join(stage, "shotcut")
    os.makedirs(os.path.join(tree, "bin"))
    shutil.copy2(program, os.path.join(tree, "bin", "shotcut"))
    data = os.path.join(tree, "share", "shotcut")
    filters = os.path.join(data, "qml", "filters")
    os.makedirs(filters)
    for name in os.listdir(installed):
        if name != "qml":
            os.symlink(os.path.join(installed, name), os.path.join(data, name))
    for name in os.listdir(os.path.join(installed, "qml")):
        if name != "filters":
            os.symlink(os.path.join(installed, "qml", name), os.path.join(data, "qml", name))
    for name in os.listdir(os.path.join(installed, "qml", "filters")):
        os.symlink(os.path.join(installed, "qml", "filters", name), os.path.join(filters, name))
    for name in os.listdir(os.path.join(editors, "shotcut")):
        os.symlink(os.path.join(editors, "shotcut", name), os.path.join(filters, name))
    # Opened as a clip, so that the filter panel has something to add a filter to.
    clip = os.path.join(editors, "mlt", "qel_tunnel.mlt")
    return [os.path.join(tree, "bin", "shotcut"), clip], {}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("editor", choices=sorted(EDITOR_PACKAGES))
    parser.add_argument("--work", required=True)
    parser.add_argument("--bridges", required=True)
    parser.add_argument("--editors", required=True)
    parser.add_argument("--mlt-modules", required=True)
    parser.add_argument("--third-party", required=True)
    parser.add_argument("--limit", type=int, default=75)
    parser.add_argument("--sanitized", action="store_true")
    args = parser.parse_args()

    if args.sanitized:
        skip("the bridges of a sanitized tree need the sanitizer runtime loaded first, which the editors are not run with")

    check_prerequisites(args.editor)
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    home = os.path.join(work, "home")
    os.makedirs(home)
    stage = os.path.join(work, "stage")
    command, env = (stage_kdenlive if args.editor == "kdenlive" else stage_shotcut)(stage, args.editors)

    server, display = start_xvfb(work)
    try:
        env.update({
            "DISPLAY": display, "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": os.path.join(work, "runtime"),
            # Kdenlive leaves a lock file in the temporary folder until it quits cleanly, and
            # asks at its next start whether to reset its settings: the editor is killed here.
            "TMPDIR": os.path.join(work, "tmp"),
            # Qt publishes its widgets to the accessibility bus only when asked to.
            "QT_ACCESSIBILITY": "1", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        })
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        os.makedirs(env["TMPDIR"])
        os.environ.update(env)
        # Every MLT module the machine has: the editors need most of them, and none of them
        # scans a plug-in folder other than those the confinement empties.
        if not os.path.isdir(args.mlt_modules):
            skip(f"MLT's modules are not installed (no {args.mlt_modules}; Debian package libmlt7)")
        modules = sorted(name[len("libmlt"):-len(".so")] for name in os.listdir(args.mlt_modules)
                         if name.startswith("libmlt") and name.endswith(".so"))
        confined = [args.third_party, "--private", os.path.join(work, "confinement"),
                    "--limit", str(args.limit), "--frei0r", args.bridges]
        for module in modules:
            confined += ["--mlt", module]
        namespace = ["unshare", "--net"] if os.geteuid() == 0 else ["unshare", "--user", "--map-root-user", "--net"]
        session = [sys.executable, os.path.join(HERE, "editor_session.py"), args.editor, work, "--"] + command
        result = subprocess.run(confined + ["--"] + namespace + ["dbus-run-session", "--"] + session, cwd=work)
        return result.returncode
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    sys.exit(main())
