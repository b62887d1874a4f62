#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The tunnel as a source in OBS Studio itself, driven through obs-websocket.

OBS runs under Xvfb on Mesa's software rasteriser, with a private configuration and a scene
collection holding the source, inside a network namespace of its own (made here with
unshare: OBS tries to reach update and ingest services at start) and a D-Bus session. The
test records a few seconds, switching the cube off half-way, quits OBS by closing its window,
and compares every frame of the recording with `qel-host render` at the flight's positions:

  - each recorded frame matches a qel-host frame with a PSNR of at least PSNR_BOUND dB (the
    recording is x264 at OBS's "high quality", 4:2:0, BT.709 limited range);
  - the flight's timing is right to the frame: each recorded frame shows the flight one frame
    step after the one before, no frame repeated or left out,
    but where OBS's own rendering lagged (as its log counts), and then only within bounds;
  - the changes made while running show: a new start before the recording, from which the
    recorded flight goes on, and the cube switched off half-way, the frames being with the
    cube up to one frame and without it from there on;
  - sources created and removed while OBS runs, several at once, and the source hidden and
    shown, leave OBS running;
  - the settings of the scene collection are the source's, OBS saves the changed ones back
    into it, and OBS quits cleanly (exit code 0, and libobs counts no memory leak at its end).

Skipped, exit code 77 with the reason, only where OBS cannot start: no OBS installed, no
network namespace to be had, or OBS ends before it loads its plug-ins.

usage: obs_studio_test.py --plugin FILE --data DIR --qel-host FILE --work DIR
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time

import numpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

SKIP = 77
PSNR_BOUND = 30.0       # dB; the worst frame measured 35 to 36, the median 38 to 39
CANVAS = (320, 180)
FPS = 30
START = 1.1             # positions 1.1 + 0.25 n: a grid of 352 positions, short of the tube's end (89.8)
SPEED = 7.5             # units a second: 0.25 a frame
GRID = 352
RECORD_SECONDS = 3.0
NEW_START = 40.1        # on the same grid: 40 is 160 steps
LAG_SLACK = 3           # grid steps a frame may be off its time while OBS catches up after a lag
EXACT_SHARE = 0.75      # of the recorded frames, at least this share exactly on time


def skip(reason):
    print(f"SKIPPED: {reason}")
    sys.exit(SKIP)


def enter_network_namespace():
    """Re-runs this script in a network namespace of its own with only loopback, up."""
    if os.environ.get("QEL_OBS_NETNS") == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        return
    if shutil.which("unshare") is None:
        skip("no unshare to make a network namespace for OBS")
    command = ["unshare", "--net"] + ([] if os.geteuid() == 0 else ["--map-root-user"])
    env = dict(os.environ, QEL_OBS_NETNS="1")
    probe = subprocess.run(command + ["true"], capture_output=True)
    if probe.returncode != 0:
        skip("no network namespace for OBS: " + probe.stderr.decode(errors="replace").strip())
    sys.exit(subprocess.run(command + [sys.executable] + sys.argv, env=env).returncode)


def collection():
    settings = {"width": CANVAS[0], "height": CANVAS[1], "fps": FPS, "speed": SPEED, "start": START,
                "end": "wrap", "fit": "bars", "child": True, "trans_position": 0.1}
    item = {"name": "Tunnel", "id": 1, "visible": True, "locked": False, "pos": {"x": 0.0, "y": 0.0},
            "scale": {"x": 1.0, "y": 1.0}, "rot": 0.0, "align": 5, "bounds_type": 0}
    return settings, {
        "name": "Test", "current_scene": "Scene", "current_program_scene": "Scene",
        "scene_order": [{"name": "Scene"}],
        "sources": [
            {"id": "scene", "versioned_id": "scene", "name": "Scene",
             "settings": {"id_counter": 1, "items": [item]}},
            {"id": "qel_tunnel_source", "versioned_id": "qel_tunnel_source", "name": "Tunnel", "settings": settings},
        ]}


def decode(path, size):
    """The video's frames as RGB, the BT.709 limited-range matrix OBS encoded with."""
    width, height = size
    raw = subprocess.run(
        ["ffmpeg", "-v", "error", "-i", path, "-an", "-vf",
         "scale=in_color_matrix=bt709:in_range=tv:flags=accurate_rnd+full_chroma_int,format=rgb24",
         "-f", "rawvideo", "-"], check=True, capture_output=True).stdout
    return numpy.frombuffer(raw, numpy.uint8).reshape(-1, height, width, 3)


def reference_frames(qel_host, out, child):
    """qel-host render at the grid's positions, with the cube or without."""
    shutil.rmtree(out, ignore_errors=True)
    last = START + 0.25 * (GRID - 1)
    subprocess.run([qel_host, "render", "--size", f"{CANVAS[0]}x{CANVAS[1]}", "--frames", str(GRID),
                    "--position", f"{START}:{last}", "--trans-position", "0.1", "--child", "cube" if child else "none",
                    "--fit", "bars", "--out", out], check=True, stdout=subprocess.DEVNULL)
    return read_pngs(out)


def read_pngs(folder):
    width, height = CANVAS
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", os.path.join(folder, "frame-%04d.png"),
                          "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], check=True, capture_output=True).stdout
    return numpy.frombuffer(raw, numpy.uint8).reshape(-1, height, width, 3)


def psnr(a, b):
    mse = numpy.mean((a.astype(numpy.float32) - b.astype(numpy.float32)) ** 2)
    return 99.0 if mse == 0 else 10.0 * numpy.log10(255.0 ** 2 / mse)


def small(frames):
    """4x4 block means, for finding the nearest reference frame quickly."""
    n, h, w, c = frames.shape
    return frames.reshape(n, h // 4, 4, w // 4, 4, c).astype(numpy.float32).mean(axis=(2, 4))


def lagged_frames(log):
    """The frames OBS's recording output repeated because OBS's own rendering lagged."""
    counts = re.findall(r"Number of lagged frames due to rendering lag/stalls: (\d+)", log)
    return sum(int(c) for c in counts)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--qel-host", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    if shutil.which("obs") is None:
        skip("OBS Studio is not installed (Debian: obs-studio)")
    enter_network_namespace()

    from obs_session import ObsCannotStart, ObsSession

    settings, scenes = collection()
    session = ObsSession(args.work, os.path.realpath(args.plugin), os.path.realpath(args.data),
                         os.path.basename(args.plugin)[:-3], CANVAS, FPS, scenes)
    try:
        try:
            session.start()
        except ObsCannotStart as reason:
            skip(str(reason))
        print("OBS", session.request("GetVersion")["obsVersion"], "answers on obs-websocket")
        loaded = session.request("GetInputSettings", {"inputName": "Tunnel"})
        assert loaded["inputKind"] == "qel_tunnel_source", loaded
        for key, value in settings.items():
            assert loaded["inputSettings"].get(key) == value, f"{key}: {loaded['inputSettings'].get(key)} != {value}"
        # Sources come and go while OBS runs, several at once, and the first is hidden and shown.
        extra = [f"Tunnel {n}" for n in (2, 3, 4)]
        for name in extra:
            session.request("CreateInput", {"sceneName": "Scene", "inputName": name, "inputKind": "qel_tunnel_source",
                                            "inputSettings": {"width": 64, "height": 64}, "sceneItemEnabled": True})
        item = session.request("GetSceneItemId", {"sceneName": "Scene", "sourceName": "Tunnel"})["sceneItemId"]
        for enabled in (False, True):
            session.request("SetSceneItemEnabled", {"sceneName": "Scene", "sceneItemId": item,
                                                    "sceneItemEnabled": enabled})
            time.sleep(0.3)
        for name in extra:
            session.request("RemoveInput", {"inputName": name})
        # Removed inputs go once OBS lets go of them.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            kinds = [i["inputKind"] for i in session.request("GetInputList")["inputs"]]
            if kinds.count("qel_tunnel_source") == 1:
                break
            time.sleep(0.2)
        assert kinds.count("qel_tunnel_source") == 1, f"removed inputs are still there: {kinds}"
        time.sleep(0.5)
        # A new start: the flight goes on from there at once.
        session.request("SetInputSettings", {"inputName": "Tunnel", "inputSettings": {"start": NEW_START}})
        time.sleep(1.0)
        session.request("StartRecord")
        time.sleep(RECORD_SECONDS / 2)
        session.request("SetInputSettings", {"inputName": "Tunnel", "inputSettings": {"child": False}})
        time.sleep(RECORD_SECONDS / 2)
        recording = session.request("StopRecord")["outputPath"]
        # OBS asks before quitting while its window still takes the recording as going on:
        # the event comes once the window knows it has stopped.
        session.wait_for_event("RecordStateChanged", {"outputState": "OBS_WEBSOCKET_OUTPUT_STOPPED"})
        code = session.quit()
        log = session.log_text()
    finally:
        session.stop()
    assert code == 0, f"OBS ended with code {code}; see {session.log_path}"
    # OBS saved the collection on its way out, with the settings changed while it ran.
    with open(os.path.join(session.config, "obs-studio", "basic", "scenes", "Test.json")) as f:
        saved = {s["name"]: s for s in json.load(f)["sources"]}
    assert saved["Tunnel"]["settings"].get("start") == NEW_START, saved["Tunnel"]["settings"]
    assert saved["Tunnel"]["settings"].get("child") is False, saved["Tunnel"]["settings"]
    assert not any(name.startswith("Tunnel ") for name in saved), list(saved)
    assert "Number of memory leaks: 0" in log, f"libobs counted leaks at its end; see {session.log_path}"
    for line in log.splitlines():
        if "[qel-tunnel]" in line:
            print("OBS log:", line)
    # The source names the file it runs from (through the link in OBS's plug-in folder).
    loaded_from = f"[qel-tunnel] loaded from {os.path.realpath(args.plugin)}"
    assert loaded_from in log, f"OBS's log lacks '{loaded_from}'; see {session.log_path}"

    recorded = decode(recording, CANVAS)
    with_cube = reference_frames(args.qel_host, os.path.join(args.work, "ref-cube"), True)
    without_cube = reference_frames(args.qel_host, os.path.join(args.work, "ref-none"), False)
    references = numpy.concatenate([with_cube, without_cube])
    reference_small = small(references)
    print(f"{len(recorded)} frames recorded; {len(references)} qel-host frames to match them against")
    assert len(recorded) >= RECORD_SECONDS * FPS * 0.8, "the recording is too short"

    matches = []   # (grid step, with the cube, PSNR)
    for frame, small_frame in zip(recorded, small(recorded)):
        distance = ((reference_small - small_frame) ** 2).mean(axis=(1, 2, 3))
        best = int(numpy.argmin(distance))
        matches.append((best % GRID, best < GRID, psnr(frame, references[best])))
    worst = min(m[2] for m in matches)
    print(f"PSNR against qel-host: worst {worst:.1f} dB, median {numpy.median([m[2] for m in matches]):.1f} dB "
          f"(bound {PSNR_BOUND} dB)")
    failures = []
    if worst < PSNR_BOUND:
        failures.append(f"a recorded frame matches qel-host at {worst:.1f} dB only")
    # Recorded frame j is OBS's video frame j: it must show the flight's position at that
    # frame's time, base + j grid steps. Where OBS's own rendering lagged, it puts one picture
    # into several frames in a row (the log counts them as lagged): such a run of equal frames
    # shows the position of one of its frames' times, or, for a run cut off by the end of the
    # recording, of the time just after it. A run cut off by the recording's start is the picture
    # OBS had when the recording began: where OBS lagged over that moment (its encoder starts
    # then), that picture is of a time up to two seconds before the recording's first frame.
    # Catching up after a lag, OBS shows a few frames a step or two off their times; with lag in
    # its log, frames up to LAG_SLACK steps off are borne, so long as at least EXACT_SHARE of the
    # recording is exact. Without lag, every frame is exact.
    offsets = [(m[0] - j) % GRID for j, m in enumerate(matches)]
    base = max(set(offsets), key=offsets.count)
    runs = [[0, 0]]
    for j in range(1, len(matches)):
        if matches[j][:2] == matches[j - 1][:2] and psnr(recorded[j], recorded[j - 1]) > 45.0:
            runs[-1][1] = j
        else:
            runs.append([j, j])
    lagged = lagged_frames(log)
    off_time = []   # (first, last, steps off) of each run borne as OBS's catching up
    for first, last in runs:
        times = list(range(first, last + 1)) + ([last + 1] if last == len(matches) - 1 else [])
        if first == 0 and last > 0:
            times = list(range(-2 * FPS, 0)) + times
        steps = [(base + t) % GRID for t in times]
        if matches[first][0] in steps:
            continue
        off = min(min((matches[first][0] - s) % GRID, (s - matches[first][0]) % GRID) for s in steps)
        if lagged > 0 and off <= LAG_SLACK:
            off_time.append((first, last, off))
        else:
            failures.append(f"recorded frames {first} to {last} show grid step {matches[first][0]}, "
                            f"the flight at none of their times ({(base + first) % GRID} to {(base + last) % GRID})")
    borne = sum(last - first + 1 for first, last, _ in off_time)
    if borne > len(matches) * (1 - EXACT_SHARE):
        failures.append(f"{borne} of {len(matches)} frames are off their times after OBS's lag, more than "
                        f"{1 - EXACT_SHARE:.0%}: " + ", ".join(f"{a}-{b} by {k}" for a, b, k in off_time))
    repeated = sum(last - first for first, last in runs)
    print(f"{len(runs)} distinct pictures in {len(matches)} frames: {repeated} frames repeat OBS's picture "
          f"before them (OBS counted {lagged} lagged frames)"
          + (f"; {borne} frames a step or two off their times as OBS caught up" if borne else ""))
    new_start_step = round((NEW_START - START) / 0.25)
    if not new_start_step <= matches[0][0] < new_start_step + 4 * FPS:
        failures.append(f"the recording starts at grid step {matches[0][0]}, not within 4 s after the new start "
                        f"(step {new_start_step})")
    cube = [m[1] for m in matches]
    switches = [i for i in range(1, len(cube)) if cube[i] != cube[i - 1]]
    if not (cube[0] and not cube[-1] and len(switches) == 1):
        failures.append(f"the cube is not on, then off once: {''.join('C' if c else '.' for c in cube)}")
    wrapped = any(b[0] < a[0] for a, b in zip(matches, matches[1:]))
    print(f"grid steps {matches[0][0]} to {matches[-1][0]} of {GRID}{' (across the wrap)' if wrapped else ''}; "
          f"the cube goes at recorded frame {switches[0] if switches else '-'}")
    # A recorded frame beside qel-host's, for a person to look at.
    k, has_cube, _ = matches[0]
    side = numpy.concatenate([recorded[0], references[k + (0 if has_cube else GRID)]], axis=1)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                    f"{side.shape[1]}x{side.shape[0]}", "-i", "-", os.path.join(args.work, "obs-beside-qel-host.png")],
                   input=side.tobytes(), check=True)
    if failures:
        print("FAILED:\n  " + "\n  ".join(failures))
        sys.exit(1)
    print("passed")


if __name__ == "__main__":
    main()
