#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The inside of editor_window_test.py, run in the editor's network namespace and D-Bus session:

    editor_session.py kdenlive|shotcut WORK -- EDITOR [ARGUMENTS...]

starts the editor, reads what its window lists through the accessibility bus (AT-SPI: the
names Qt publishes for each menu item, label and button, as a screen reader reads them), opens
the menus or panel where the tunnel is listed as a user would (xdotool clicks at the places the
bus gives), and saves screenshots in WORK. What counts as listed:
  Kdenlive: a menu item "Tunnel" under Project > Generators and one under Timeline > Add Effect
    (both menus are built from the lists Kdenlive's effect and generator panels show).
  Shotcut: its log says it read our folders' meta.qml and added the filters "Tunnel" and
    "Tunnel (generator)", and the filter chooser of its Filters panel holds a label "Tunnel".
Exits 0 when listed, 1 when not (the accessible tree is saved in WORK for the reader), 77 when
the editor cannot start here.
"""

import os
import signal
import subprocess
import sys
import time

SKIP = 77
WAIT_SECONDS = 45
TUNNEL = "Tunnel"
# Shotcut's filter for the source, put on a colour clip: Shotcut takes no other sources.
TUNNEL_GENERATOR = "Tunnel (generator)"


def run_quietly(args):
    return subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def enable_accessibility():
    """Qt registers with the accessibility registry only when the bus says it is on and the
    registry is there when Qt starts: a first client starts the registry."""
    run_quietly(["dbus-send", "--session", "--dest=org.a11y.Bus", "/org/a11y/bus",
                 "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                 "variant:boolean:true"])
    run_quietly([sys.executable, "-c", "import pyatspi; pyatspi.Registry.getDesktop(0).childCount"])


class Node:
    """One accessible object, read once: role, name, where it is on the screen, and children."""

    def __init__(self, role, name, box, showing, children):
        self.role, self.name, self.box, self.showing, self.children = role, name, box, showing, children

    def find(self, role, name, under=(), parent_role=None):
        """The nodes of `role` and `name` whose ancestors include nodes named `under` (and whose
        parent is of `parent_role`, where given)."""
        found = []

        def visit(node, path, parent):
            if (node.role == role and node.name == name and all(n in path for n in under)
                    and (parent_role is None or parent == parent_role)):
                found.append(node)
            for child in node.children:
                visit(child, path + [node.name], node.role)

        visit(self, [], None)
        return found

    def lines(self, depth=0):
        yield "  " * depth + f"{self.role} '{self.name}' {self.box}"
        for child in self.children:
            yield from child.lines(depth + 1)


def read_tree(pyatspi, app_name):
    desktop = pyatspi.Registry.getDesktop(0)

    def read(acc, depth):
        try:
            role, name, count = acc.getRoleName(), acc.name, acc.childCount
        except Exception:
            return None
        try:
            extents = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            box = (extents.x, extents.y, extents.width, extents.height)
        except Exception:
            box = None
        try:
            showing = acc.getState().contains(pyatspi.STATE_SHOWING)
        except Exception:
            showing = False
        children = []
        for i in range(min(count, 500) if depth < 40 else 0):
            try:
                child = read(acc.getChildAtIndex(i), depth + 1)
            except Exception:
                child = None
            if child is not None:
                children.append(child)
        return Node(role, name, box, showing, children)

    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name.lower() == app_name:
            return read(app, 0)
    return None


def click(node):
    x, y, w, h = node.box
    run_quietly(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"])
    time.sleep(1.0)


def screenshot(path):
    run_quietly(["import", "-window", "root", path])
    print("screenshot: " + path)


def on_screen(nodes, showing=True):
    """The nodes with a place on the screen. Qt Quick items never say they are showing: for
    them `showing` is false and the place alone counts."""
    return [n for n in nodes if (n.showing or not showing)
            and n.box and n.box[2] > 1 and n.box[3] > 1 and n.box[0] >= 0 and n.box[1] >= 0]


def open_menus(pyatspi, app_name, path):
    """Clicks the menu bar item path[0], then each item of path in its menu; true when all
    were on the screen to click."""
    for depth, name in enumerate(path):
        tree = read_tree(pyatspi, app_name)
        items = on_screen(tree.find("menu item", name, under=path[:depth],
                                    parent_role="menu bar" if depth == 0 else None)) if tree else []
        if not items:
            print(f"menu item {' > '.join(path[:depth + 1])} is not on the screen")
            return False
        print(f"clicking {' > '.join(path[:depth + 1])} at {items[0].box}")
        click(items[0])
    return True


def close_menus(count):
    for _ in range(count):
        run_quietly(["xdotool", "key", "Escape"])
        time.sleep(0.3)


def kdenlive_lists(tree, log):
    generators = tree.find("menu item", TUNNEL, under=("Project", "Generators"))
    effects = tree.find("menu item", TUNNEL, under=("Timeline", "Add Effect"))
    missing = [what for what, found in (("Project > Generators", generators), ("Timeline > Add Effect", effects))
               if not found]
    return missing


def kdenlive_show(pyatspi, work):
    effect_menu = ["Timeline", "Add Effect", "Misc"]
    if open_menus(pyatspi, "kdenlive", effect_menu):
        screenshot(os.path.join(work, "kdenlive-effects.png"))
    close_menus(len(effect_menu))
    generator_menu = ["Project", "Generators"]
    if open_menus(pyatspi, "kdenlive", generator_menu):
        screenshot(os.path.join(work, "kdenlive-generators.png"))
    close_menus(len(generator_menu))


def shotcut_filter_panel(tree):
    """The Filters panel's Qt Quick view: the frame whose children hold the filter chooser's
    check box "Favorite" (its buttons have no names)."""
    for frame in tree.children:
        if frame.find("check box", "Favorite"):
            return frame
    return None


def shotcut_lists(tree, log):
    missing = []
    for folder, name in (("qel_tunnel_fx", TUNNEL), ("qel_tunnel_gen", TUNNEL_GENERATOR)):
        if f'reading filter metadata "{folder}" "meta.qml"' not in log:
            missing.append(f"Shotcut's log: reading our {folder}/meta.qml")
        if f'added filter "{name}"' not in log:
            missing.append(f'Shotcut\'s log: added filter "{name}"')
    panel = shotcut_filter_panel(tree)
    if panel is None or not panel.find("label", TUNNEL):
        missing.append(f"a label {TUNNEL} in the Filters panel's filter chooser")
    return missing


def shotcut_show(pyatspi, work):
    tree = read_tree(pyatspi, "shotcut")
    buttons = on_screen(tree.find("push button", "Filters", parent_role="tool bar")) if tree else []
    if not buttons:
        print("the Filters button is not on the screen")
        return
    click(buttons[0])
    tree = read_tree(pyatspi, "shotcut")
    panel = shotcut_filter_panel(tree) if tree else None
    # The panel's first button, at its bottom left, adds a filter: it opens the chooser with
    # the keyboard in its search field.
    adds = on_screen([b for b in panel.children if b.role == "push button"], showing=False) if panel else []
    if not adds:
        print("the Filters panel's add button is not on the screen")
        return
    click(adds[0])
    run_quietly(["xdotool", "type", "--delay", "80", TUNNEL])
    time.sleep(1.5)
    screenshot(os.path.join(work, "shotcut-filters.png"))


EDITORS = {"kdenlive": (kdenlive_lists, kdenlive_show), "shotcut": (shotcut_lists, shotcut_show)}


def main():
    editor, work = sys.argv[1], sys.argv[2]
    command = sys.argv[sys.argv.index("--") + 1:]
    lists, show = EDITORS[editor]
    enable_accessibility()
    import pyatspi

    log_path = os.path.join(work, editor + ".log")
    with open(log_path, "w") as log:
        # A group of its own, so that what it starts ends with it.
        program = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, cwd=work, start_new_session=True)
    try:
        deadline = time.monotonic() + WAIT_SECONDS
        tree, missing = None, ["the editor's window on the accessibility bus"]
        while time.monotonic() < deadline:
            time.sleep(2)
            if program.poll() is not None:
                print(f"SKIP: {editor} ended at start with status {program.returncode} (see {log_path})")
                return SKIP
            tree = read_tree(pyatspi, editor)
            if tree is None:
                continue
            missing = lists(tree, open(log_path, errors="replace").read())
            if not missing:
                break
        if tree is None:
            print(f"SKIP: {editor} showed no window on the accessibility bus within {WAIT_SECONDS} s (see {log_path})")
            return SKIP
        with open(os.path.join(work, "accessible-tree.txt"), "w") as out:
            out.write("\n".join(tree.lines()) + "\n")
        if missing:
            print(f"{editor} did not list the tunnel: not found: " + "; ".join(missing)
                  + f" (the accessible tree is in {work}/accessible-tree.txt, the log in {log_path})")
            screenshot(os.path.join(work, editor + "-not-found.png"))
            return 1
        print(f"{editor} lists {TUNNEL}")
        show(pyatspi, work)
        return 0
    finally:
        try:
            os.killpg(program.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        program.wait()


if __name__ == "__main__":
    sys.exit(main())
