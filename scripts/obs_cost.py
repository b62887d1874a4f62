#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What the OBS source costs OBS, beside what a streamer would show instead: OBS Studio run as
the OBS test runs it (tests/obs/obs_session.py: a private configuration, Xvfb and D-Bus
session, obs-websocket on loopback in a network namespace of its own), its canvas at 1280x720
and 30 frames a second, and four scenes shown in turn in alternating rounds:

  empty   nothing in the scene: OBS alone
  tunnel  the Tunnel source on its defaults
  media   a Media Source looping an H.264 video of the same flight (qel-host render's, 6 s)
  still   an Image source showing one frame of it

Each showing settles, then OBS's CPU time over a fixed window is read from /proc (its
process, all its threads, the source's among them), as a share of one core. The figure that
matters is (tunnel - empty) / (media - empty): what the source costs beside a video of the same
picture, each over OBS on its own. With --page the figures replace the section between
<!-- obs-cost:begin --> and <!-- obs-cost:end --> of that page; the exit code is 1 when the
ratio's median is above RATIO_TARGET. Bounded: the whole run ends within TIME_LIMIT seconds.
"""
import argparse
import datetime
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "obs"))

CANVAS = (1280, 720)
FPS = 30
ROUNDS = 6
SETTLE_SECONDS = 3.0
MEASURE_SECONDS = 8.0
VIDEO_SECONDS = 6          # the default flight wraps at the tube's end after 5.87 s
RATIO_TARGET = 1.1
TIME_LIMIT = 900
SCENES = ("empty", "tunnel", "media", "still")
BEGIN = "<!-- obs-cost:begin -->"
END = "<!-- obs-cost:end -->"


def fail(message):
    print(f"obs-cost: {message}", file=sys.stderr)
    sys.exit(1)


def collection(video, still):
    def scene(name, sources):
        items = [{"name": source, "id": n + 1, "visible": True, "locked": False, "pos": {"x": 0.0, "y": 0.0},
                  "scale": {"x": 1.0, "y": 1.0}, "rot": 0.0, "align": 5, "bounds_type": 0}
                 for n, source in enumerate(sources)]
        return {"id": "scene", "versioned_id": "scene", "name": name,
                "settings": {"id_counter": len(items), "items": items}}

    inputs = [
        # The source's own defaults: the settings OBS gives a new one.
        {"id": "qel_tunnel_source", "versioned_id": "qel_tunnel_source", "name": "Tunnel", "settings": {}},
        # Closed while not shown, so that only the scene on show decodes.
        {"id": "ffmpeg_source", "versioned_id": "ffmpeg_source", "name": "Media",
         "settings": {"is_local_file": True, "local_file": video, "looping": True, "close_when_inactive": True,
                      "restart_on_activate": False, "hw_decode": False}},
        {"id": "image_source", "versioned_id": "image_source", "name": "Still", "settings": {"file": still}},
    ]
    scenes = [scene("empty", []), scene("tunnel", ["Tunnel"]), scene("media", ["Media"]), scene("still", ["Still"])]
    return {"name": "Cost", "current_scene": "empty", "current_program_scene": "empty",
            "scene_order": [{"name": s} for s in SCENES], "sources": scenes + inputs}


def make_pictures(qel_host, folder):
    """The flight as an H.264 video and its first frame as a PNG, both from qel-host render."""
    size = f"{CANVAS[0]}x{CANVAS[1]}"
    video = os.path.join(folder, "flight.mp4")
    subprocess.run([qel_host, "render", "--quiet", "--size", size, "--duration", str(VIDEO_SECONDS),
                    "--speed", repr(1800.0 / 119.0), "--fps", str(FPS), "--video", video], check=True,
                   stdout=subprocess.DEVNULL, timeout=600)
    probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=codec_name:format=bit_rate", "-of", "default=noprint_wrappers=1", video],
                           capture_output=True, text=True, timeout=60).stdout
    facts = dict(line.split("=", 1) for line in probe.split() if "=" in line)
    if facts.get("codec_name") != "h264":
        fail(f"{video} is {facts.get('codec_name', 'unreadable')}, not H.264: ffmpeg without libx264?")
    frames = os.path.join(folder, "still")
    subprocess.run([qel_host, "render", "--quiet", "--size", size, "--frames", "1", "--out", frames], check=True,
                   stdout=subprocess.DEVNULL, timeout=120)
    return video, int(facts.get("bit_rate", "0")), os.path.join(frames, sorted(os.listdir(frames))[0])


def obs_pid(session):
    found = subprocess.run(["pgrep", "-s", str(session.obs.pid), "-x", "obs"], capture_output=True,
                           text=True).stdout.split()
    if not found:
        fail("no obs process in OBS's session")
    return int(found[0])


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime, the 14th and 15th fields (counted after the name's closing bracket).
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def measure(session, pid, scene):
    """OBS's share of one core while `scene` is on show, after it settles."""
    session.request("SetCurrentProgramScene", {"sceneName": scene})
    time.sleep(SETTLE_SECONDS)
    cpu0, wall0 = cpu_seconds(pid), time.monotonic()
    time.sleep(MEASURE_SECONDS)
    cpu1, wall1 = cpu_seconds(pid), time.monotonic()
    return 100.0 * (cpu1 - cpu0) / (wall1 - wall0)


def section(results, ratios, version, bit_rate, load_start, load_end):
    median = {s: statistics.median(results[s]) for s in SCENES}
    ratio = statistics.median(ratios)
    verdict = "met" if ratio <= RATIO_TARGET else "not met"
    rows = "\n".join(f"| {label} | {median[s]:.0f}% | {min(results[s]):.0f}% to {max(results[s]):.0f}% |"
                     for s, label in (("empty", "OBS alone (an empty scene)"), ("tunnel", "the Tunnel source"),
                                      ("media", "a Media Source looping an H.264 of the same flight"),
                                      ("still", "an Image source with one frame of it")))
    cpus = os.cpu_count()
    busy = max(float(v) for v in (load_start.split(", ")[0], load_end.split(", ")[0])) > cpus / 2
    machine = (f"Machine: {cpus} CPUs, load average {load_start} at the start and {load_end} at the end. "
               + ("It was busy with other work while this ran: each scene's figure is a median over its rounds, "
                  "which alternate so that load from elsewhere falls on every scene alike, but that load may "
                  "weigh more on the source's software rasteriser, with threads of its own, than on a video "
                  "decoder; rerun on a quiet machine before holding the ratio to its target. "
                  if busy else "")
               + f"Date: {datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0).isoformat()}.")
    return "\n".join([
        BEGIN,
        "## What the OBS source costs, beside a Media Source",
        "",
        f"`bash scripts/obs-cost.sh --publish` runs OBS Studio {version} as the OBS test does (Xvfb, a private "
        f"configuration, loopback only), its canvas {CANVAS[0]}x{CANVAS[1]} at {FPS} frames a second, and shows "
        f"four scenes in turn, in {ROUNDS} rounds of alternating order; each showing settles "
        f"{SETTLE_SECONDS:.0f} s, then OBS's CPU time over {MEASURE_SECONDS:.0f} s is read from `/proc`, as a "
        "share of one core (all of OBS's threads, the source's among them). The video is "
        f"`qel-host render --video`'s ({VIDEO_SECONDS} s of the source's default flight, x264 at ffmpeg's "
        f"defaults, {bit_rate / 1e6:.1f} Mbit/s), the still its first frame as PNG.",
        "",
        "| scene | OBS's CPU (median) | by round |",
        "|---|---|---|",
        rows,
        "",
        f"(Tunnel - empty) / (Media Source - empty): **{ratio:.2f}** ({min(ratios):.2f} to {max(ratios):.2f} by "
        f"round); target ≤ {RATIO_TARGET}: {verdict}. What the source's own frame costs is the row \"OBS source "
        "at 30 fps\" of the measured figures above; the rest of what either picture costs is OBS uploading and "
        "compositing a full-canvas picture that changes every frame.",
        "",
        machine,
        END])


def publish(page, text):
    with open(page) as f:
        old = f.read()
    if BEGIN in old and END in old:
        new = old[:old.index(BEGIN)] + text + old[old.index(END) + len(END):]
    else:
        marker = "## Figures behind the code's choices"
        at = old.index(marker) if marker in old else len(old)
        new = old[:at] + text + "\n\n" + old[at:]
    with open(page, "w") as f:
        f.write(new)


def load_average():
    return ", ".join(f"{v:.2f}" for v in os.getloadavg())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--plugin", required=True, help="the OBS plug-in, qel-tunnel.so")
    parser.add_argument("--data", required=True, help="its data folder (locale texts)")
    parser.add_argument("--qel-host", required=True)
    parser.add_argument("--work", required=True, help="a folder for OBS's configuration and the pictures")
    parser.add_argument("--page", help="write the figures into this page (docs/BENCHMARKS.md)")
    args = parser.parse_args()
    if shutil.which("obs") is None:
        fail("OBS Studio is not installed (Debian: obs-studio)")
    from obs_studio_test import enter_network_namespace
    enter_network_namespace()
    from obs_session import ObsSession

    # However OBS behaves, the run ends: an alarm raises in the main thread.
    def out_of_time(*_):
        raise TimeoutError(f"the measurement took over {TIME_LIMIT} s")
    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(TIME_LIMIT)

    os.makedirs(args.work, exist_ok=True)
    pictures = tempfile.mkdtemp(prefix="pictures-", dir=args.work)
    video, bit_rate, still = make_pictures(args.qel_host, pictures)
    load_start = load_average()
    session = ObsSession(os.path.join(args.work, "obs"), os.path.realpath(args.plugin), os.path.realpath(args.data),
                         os.path.basename(args.plugin)[:-3], CANVAS, FPS, collection(video, still))
    results = {s: [] for s in SCENES}
    ratios = []
    try:
        session.start()
        version = session.request("GetVersion")["obsVersion"]
        pid = obs_pid(session)
        for n in range(ROUNDS):
            order = SCENES if n % 2 == 0 else tuple(reversed(SCENES))
            figures = {scene: measure(session, pid, scene) for scene in order}
            for scene in SCENES:
                results[scene].append(figures[scene])
            ratios.append((figures["tunnel"] - figures["empty"]) / (figures["media"] - figures["empty"]))
            print(f"round {n + 1}: " + ", ".join(f"{s} {figures[s]:.0f}%" for s in SCENES)
                  + f"; ratio {ratios[-1]:.2f}", flush=True)
        session.quit()
    finally:
        signal.alarm(0)
        session.stop()
        shutil.rmtree(pictures, ignore_errors=True)
    text = section(results, ratios, version, bit_rate, load_start, load_average())
    print(text)
    if args.page:
        publish(args.page, text)
    if statistics.median(ratios) > RATIO_TARGET:
        fail(f"(tunnel - empty) / (media - empty) is {statistics.median(ratios):.2f}, above {RATIO_TARGET}")


if __name__ == "__main__":
    main()
