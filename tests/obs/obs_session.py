# SPDX-License-Identifier: MIT
"""OBS Studio run for a test: a private configuration (HOME and XDG folders of its own, so
nothing of the machine's OBS set-up is read or changed), the source's plug-in linked into
OBS's user plug-in folder, a private Xvfb display and D-Bus session, and obs-websocket on a
known port without authentication. The caller runs this inside a network namespace of its
own (see obs_studio_test.py), so the websocket port is reachable from inside it only and
OBS's calls to update and ingest services go nowhere.
"""
import json
import os
import shutil
import signal
import subprocess
import time

import websocket  # Debian's python3-websocket
from Xlib import X, display as xdisplay, protocol  # Debian's python3-xlib

WEBSOCKET_PORT = 4455


class ObsCannotStart(Exception):
    """OBS did not get as far as loading its plug-ins: a reason to skip, not a failure."""


class ObsSession:
    def __init__(self, work, plugin_file, data_dir, module_name, canvas, fps, collection):
        self.work = work
        self.plugin_file = plugin_file
        self.data_dir = data_dir
        self.module_name = module_name
        self.canvas = canvas
        self.fps = fps
        self.collection = collection
        self.home = os.path.join(work, "home")
        self.config = os.path.join(self.home, ".config")
        self.recordings = os.path.join(work, "recordings")
        self.log_path = os.path.join(work, "obs.log")
        self.xvfb = None
        self.obs = None
        self.socket = None
        self.display = None
        self.request_id = 0
        self.events = []

    # --- set-up -------------------------------------------------------------------------
    def write_config(self):
        shutil.rmtree(self.work, ignore_errors=True)
        obs_dir = os.path.join(self.config, "obs-studio")
        profile = os.path.join(obs_dir, "basic", "profiles", "Test")
        scenes = os.path.join(obs_dir, "basic", "scenes")
        plugin_bin = os.path.join(obs_dir, "plugins", self.module_name, "bin", "64bit")
        for folder in (profile, scenes, plugin_bin, self.recordings):
            os.makedirs(folder)
        os.symlink(self.plugin_file, os.path.join(plugin_bin, self.module_name + ".so"))
        os.symlink(self.data_dir, os.path.join(obs_dir, "plugins", self.module_name, "data"))
        width, height = self.canvas
        with open(os.path.join(obs_dir, "global.ini"), "w") as f:
            f.write(
                "[General]\nFirstRun=true\nPre19Defaults=false\nPre21Defaults=false\n"
                "Pre23Defaults=false\nPre24.1Defaults=false\nEnableAutoUpdates=false\n"
                "[Basic]\nProfile=Test\nProfileDir=Test\nSceneCollection=Test\nSceneCollectionFile=Test\n"
                "[BasicWindow]\nSysTrayEnabled=false\nWarnBeforeStoppingRecord=false\n"
                f"[OBSWebSocket]\nFirstLoad=false\nServerEnabled=true\nServerPort={WEBSOCKET_PORT}\n"
                "AlertsEnabled=false\nAuthRequired=false\n")
        with open(os.path.join(profile, "basic.ini"), "w") as f:
            f.write(
                "[General]\nName=Test\n"
                f"[Video]\nBaseCX={width}\nBaseCY={height}\nOutputCX={width}\nOutputCY={height}\n"
                f"FPSType=0\nFPSCommon={self.fps}\nColorFormat=NV12\nColorSpace=709\nColorRange=Partial\n"
                "[Audio]\nSampleRate=48000\nChannelSetup=Stereo\n"
                f"[Output]\nMode=Simple\n[SimpleOutput]\nFilePath={self.recordings}\n"
                "RecFormat=mkv\nRecQuality=HQ\nRecEncoder=x264\n")
        with open(os.path.join(scenes, "Test.json"), "w") as f:
            json.dump(self.collection, f, indent=1)

    def start_xvfb(self):
        """A private X display at the first free number from 90, ready when this returns."""
        for number in range(90, 190):
            if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
                continue
            self.xvfb = subprocess.Popen(
                ["Xvfb", f":{number}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.work, "xvfb.log"), "w"))
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline and self.xvfb.poll() is None:
                try:
                    xdisplay.Display(f":{number}").close()
                    self.display = f":{number}"
                    return
                except Exception:
                    time.sleep(0.1)
            if self.xvfb.poll() is None:
                self.xvfb.kill()
            self.xvfb.wait()
        raise ObsCannotStart("no private Xvfb display could be started")

    def environment(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "QEL_", "DBUS_", "WAYLAND"))}
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env.update(HOME=self.home, XDG_CONFIG_HOME=self.config, XDG_DATA_HOME=os.path.join(self.home, ".local/share"),
                   XDG_CACHE_HOME=os.path.join(self.home, ".cache"), XDG_RUNTIME_DIR=runtime,
                   DISPLAY=self.display, QT_QPA_PLATFORM="xcb", LIBGL_ALWAYS_SOFTWARE="1")
        # A sanitized build's plug-in needs the sanitizer runtime first in OBS's process.
        preload = os.environ.get("QEL_OBS_PRELOAD")
        if preload:
            env.update(LD_PRELOAD=preload, ASAN_OPTIONS="detect_leaks=0:verify_asan_link_order=0")
        return env

    def start(self, timeout=60):
        self.write_config()
        self.start_xvfb()
        log = open(self.log_path, "w")
        self.obs = subprocess.Popen(["dbus-run-session", "--", "obs", "--multi", "--verbose"],
                                    env=self.environment(), stdout=log, stderr=subprocess.STDOUT,
                                    stdin=subprocess.DEVNULL, cwd=self.work, start_new_session=True)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.obs.poll() is not None:
                self.judge_early_exit()
            try:
                self.socket = websocket.create_connection(f"ws://127.0.0.1:{WEBSOCKET_PORT}", timeout=10)
                break
            except OSError:
                time.sleep(0.3)
        if self.socket is None:
            raise AssertionError(f"obs-websocket did not answer within {timeout} s; see {self.log_path}")
        hello = json.loads(self.socket.recv())
        assert hello["op"] == 0, hello
        # Events of the outputs only (obs-websocket's EventSubscription::Outputs).
        self.socket.send(json.dumps({"op": 1, "d": {"rpcVersion": 1, "eventSubscriptions": 1 << 6}}))
        identified = json.loads(self.socket.recv())
        assert identified["op"] == 2, identified

    def judge_early_exit(self):
        log = self.log_text()
        if "Loading module: " not in log:
            raise ObsCannotStart("OBS ended (code %s) before loading its plug-ins: %s"
                                 % (self.obs.returncode, " | ".join(log.strip().splitlines()[-3:])))
        raise AssertionError(f"OBS ended with code {self.obs.returncode} after loading its plug-ins; see {self.log_path}")

    def log_text(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    # --- obs-websocket ------------------------------------------------------------------
    def request(self, kind, data=None, may_fail=False):
        self.request_id += 1
        rid = str(self.request_id)
        message = {"op": 6, "d": {"requestType": kind, "requestId": rid}}
        if data is not None:
            message["d"]["requestData"] = data
        self.socket.send(json.dumps(message))
        while True:
            reply = json.loads(self.socket.recv())
            if reply["op"] == 5:
                self.events.append(reply["d"])
            elif reply["op"] == 7 and reply["d"]["requestId"] == rid:
                break
        status = reply["d"]["requestStatus"]
        if not status["result"] and not may_fail:
            raise AssertionError(f"{kind} failed: {status}")
        return reply["d"].get("responseData", {})

    def wait_for_event(self, kind, match, timeout=30):
        """Waits for an event of `kind` whose data has the items of `match`; returns its data."""
        deadline = time.monotonic() + timeout
        while True:
            for event in self.events:
                data = event.get("eventData", {})
                if event["eventType"] == kind and all(data.get(k) == v for k, v in match.items()):
                    self.events.remove(event)
                    return data
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no {kind} event {match} within {timeout} s")
            self.socket.settimeout(left)
            try:
                message = json.loads(self.socket.recv())
            except websocket.WebSocketTimeoutException:
                continue
            finally:
                self.socket.settimeout(10)
            if message["op"] == 5:
                self.events.append(message["d"])

    # --- ending -------------------------------------------------------------------------
    def quit(self, timeout=60):
        """Closes OBS's main window as a user would (WM_DELETE_WINDOW) and returns its exit code."""
        if self.socket is not None:
            self.socket.close()
            self.socket = None
        screen = xdisplay.Display(self.display)
        root = screen.screen().root
        delete = screen.intern_atom("WM_DELETE_WINDOW")
        protocols = screen.intern_atom("WM_PROTOCOLS")
        main = None
        for window in root.query_tree().children:
            name = window.get_wm_name() or ""
            if isinstance(name, bytes):
                name = name.decode(errors="replace")
            if name.startswith("OBS ") and window.get_attributes().map_state == X.IsViewable:
                main = window
        assert main is not None, "no OBS main window on the display"
        # OBS puts a close off while it is inside an event loop of its own: asked again every
        # few seconds, as a user would click again.
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            event = protocol.event.ClientMessage(window=main, client_type=protocols,
                                                 data=(32, [delete, X.CurrentTime, 0, 0, 0]))
            main.send_event(event)
            screen.flush()
            try:
                code = self.obs.wait(5)
                screen.close()
                return code
            except subprocess.TimeoutExpired:
                pass
        raise AssertionError(f"OBS did not quit within {timeout} s of its window being closed" + self.dump_stacks())

    def dump_stacks(self):
        """The stacks of OBS's threads, where gdb can take them, for a hang's report."""
        pids = subprocess.run(["pgrep", "-s", str(self.obs.pid), "-x", "obs"], capture_output=True, text=True).stdout.split()
        if not pids or shutil.which("gdb") is None:
            return ""
        path = os.path.join(self.work, "obs-stacks.txt")
        with open(path, "w") as out:
            subprocess.run(["gdb", "-p", pids[0], "-batch", "-ex", "thread apply all bt 12"], stdout=out,
                           stderr=subprocess.STDOUT, timeout=120)
        return f"; its threads' stacks are in {path}"

    def stop(self):
        """Whatever is still running goes: for the end of a failed test."""
        if self.socket is not None:
            self.socket.close()
        if self.obs is not None and self.obs.poll() is None:
            os.killpg(self.obs.pid, signal.SIGKILL)   # OBS and the D-Bus session it runs in
            self.obs.wait()
        if self.xvfb is not None and self.xvfb.poll() is None:
            self.xvfb.kill()
            self.xvfb.wait()
