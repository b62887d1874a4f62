#!/usr/bin/env python3
"""Turns the JSON of scripts/bench.sh into the ratios against their targets.

Prints the figures and ratios. With --readme, rewrites the README's section between
<!-- bench:begin --> and <!-- bench:end --> with tables of them; with --chart, draws an SVG
chart with matplotlib: frame time against pixel count (tunnel frame and fill-rate floor), and
qel-host's and the bridge's frame beside the module's.

The standard library, and matplotlib (Debian's python3-matplotlib) for --chart only.
"""

import argparse
import json
import math
import os
import re
import sys

BEGIN = "<!-- bench:begin -->"
END = "<!-- bench:end -->"
SIZES = ["256x256", "512x512", "1024x1024", "1920x1080"]
REFERENCE = "1024x1024"
MESH_SIZES = ["256x256", "1024x1024"]
# Targets: (ratio name, limit). Every ratio is "at most" its limit.
FLOOR_TARGETS = {"1024x1024": 1.25, "1920x1080": 1.10}
FRAMES_GL_TARGET = 1.5
PREPARE_TARGET = 2.0
HOST_TARGET = 1.5
HOST_PAST_STARTUP_TARGET = 1.2
# Benchmarks that may be in the JSON: (name, counter of the figure, counter of the module's
# frame, counter of their ratio, what, target).
PAIRED_TARGETS = [
    ("host_render_y4m/1024x1024", "host_frame_ms", "module_frame_ms", "host_over_frame",
     "qel-host render --y4m - into ffmpeg, a frame past start-up / module frame (1024x1024)", 1.3),
    ("frei0r_update/1024x1024", "bridge_ms", "module_frame_ms", "bridge_over_frame",
     "frei0r bridge update / module frame (1024x1024)", 1.3),
    ("obs_source_frame/1280x720", "source_cpu_ms", "module_frame_cpu_ms", "source_over_frame",
     "OBS source at 30 fps, process CPU a frame / module frame's (1280x720)", 1.3),
]
PNG_USED = "png_encode/igzip/up"
PNG_RULES = [("png_encode/libpng_zlib_baseline", "libpng, zlib level 1, unfiltered rows (the former writer)"),
             ("png_encode/libdeflate/none", "libdeflate level 1, unfiltered rows"),
             ("png_encode/libdeflate/sub", "libdeflate level 1, Sub"),
             ("png_encode/libdeflate/up", "libdeflate level 1, Up"),
             ("png_encode/libdeflate/sub_or_up", "libdeflate level 1, Sub or Up per row"),
             ("png_encode/igzip/none", "igzip (ISA-L) level 1, unfiltered rows"),
             ("png_encode/igzip/sub", "igzip level 1, Sub"),
             ("png_encode/igzip/sub_or_up", "igzip level 1, Sub or Up per row"),
             (PNG_USED, "igzip level 1, Up (used)")]
TIME_LINE = re.compile(r"setting up ([0-9.]+) s; ([0-9.]+) ms a frame in the frame loop \(([0-9.]+) drawing, "
                       r"([0-9.]+) reading back, ([0-9.]+) waiting for the outputs\); finishing the outputs ([0-9.]+) s")


def load_benchmarks(path):
    """Median real time (ms) and counters by benchmark name, and the run's context."""
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    figures = {}
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = re.sub(r"/(iterations:\d+|repeats:\d+|real_time|manual_time)", "", b.get("run_name", b["name"]))
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        entry = {"ms": b["real_time"] * scale}
        for key, value in b.items():
            if isinstance(value, (int, float)) and key not in (
                    "real_time", "cpu_time", "iterations", "repetitions",
                    "repetition_index", "threads", "family_index",
                    "per_family_instance_index"):
                entry[key] = value
        entry["cpu_time_ms"] = b["cpu_time"] * scale
        figures[name] = entry
    return figures, data.get("context", {})


def median(values):
    values = sorted(v for v in values if v is not None)
    if not values:
        return None
    mid = len(values) // 2
    return values[mid] if len(values) % 2 else (values[mid - 1] + values[mid]) / 2


def load_host(path):
    """The medians of a series of qel-host runs of two lengths, and of their --time lines."""
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    runs = data["runs"]
    lengths = sorted({r["frames"] for r in runs})
    long_n, short_n = lengths[-1], lengths[0]
    long_s = median([r["seconds"] for r in runs if r["frames"] == long_n])
    short_s = median([r["seconds"] for r in runs if r["frames"] == short_n])
    timed = [TIME_LINE.search(r.get("time", "")) for r in runs if r["frames"] == long_n]
    timed = [m for m in timed if m]

    def time_part(index, scale):
        return median([float(m.group(index)) * scale for m in timed])

    return {
        "frames": long_n,
        "short_frames": short_n,
        "runner": data.get("runner", "env"),
        "render_options": data.get("render_options", ""),
        "seconds": long_s,
        "per_frame_ms": long_s / long_n * 1e3,
        "marginal_ms": (long_s - short_s) / (long_n - short_n) * 1e3 if long_n != short_n else None,
        "startup_ms": (short_s - short_n * (long_s - short_s) / (long_n - short_n)) * 1e3
        if long_n != short_n else None,
        "setting_up_ms": time_part(1, 1e3),
        "loop_ms": time_part(2, 1.0),
        "drawing_ms": time_part(3, 1.0),
        "reading_back_ms": time_part(4, 1.0),
        "waiting_ms": time_part(5, 1.0),
        "finishing_ms": time_part(6, 1e3),
    }


def ms(figures, name):
    entry = figures.get(name)
    return entry["ms"] if entry else None


def ratio(a, b):
    return a / b if a is not None and b not in (None, 0) else None


def fmt(value, digits=2):
    if value is None:
        return "n/a"
    if isinstance(value, float) and not math.isfinite(value):
        return str(value)
    return f"{value:.{digits}f}"


def verdict(value, limit):
    if value is None:
        return "n/a"
    return "met" if value <= limit else "MISSED"


class Results:
    def __init__(self, directory):
        self.main, self.context = load_benchmarks(os.path.join(directory, "main.json"))
        self.threads = {}
        for n in ("1", "2"):
            path = os.path.join(directory, f"threads-{n}.json")
            if os.path.exists(path):
                self.threads[n] = load_benchmarks(path)[0]
        self.threads["default"] = self.main
        # qel-host's series, each with the module's frame timed between its runs
        self.hosts = {}
        for key, json_name, frame_prefix in (("default", "host.json", "host-frame"),
                                             ("pinned", "host-pinned.json", "host-pinned-frame"),
                                             ("pinned_machine_threads", "host-pinned-machine-threads.json",
                                              "host-pinned-machine-frame")):
            path = os.path.join(directory, json_name)
            if not os.path.exists(path):
                continue
            host = load_host(path)
            frames = []
            for name in sorted(os.listdir(directory)):
                if re.fullmatch(re.escape(frame_prefix) + r"-\d+\.json", name):
                    frames.append(self.frame(REFERENCE, load_benchmarks(os.path.join(directory, name))[0]))
            host["module_frame_ms"] = median(frames)
            self.hosts[key] = host
        self.host = self.hosts.get("default")
        self.host_frame = self.host["module_frame_ms"] if self.host else None

    def counter(self, name, key, figures=None):
        return (self.main if figures is None else figures).get(name, {}).get(key)

    def frame(self, size, figures=None):
        return self.counter(f"tunnel_frame/{size}", "tunnel_ms", figures)

    def floor(self, size, figures=None):
        return self.counter(f"tunnel_frame/{size}", "floor_ms", figures)

    def frame_ratio(self, size, figures=None):
        return self.counter(f"tunnel_frame/{size}", "tunnel_over_floor", figures)

    def target_rows(self):
        """(what, value, target text, verdict) for every ratio with a target."""
        rows = []
        for size, limit in FLOOR_TARGETS.items():
            value = self.frame_ratio(size)
            rows.append((f"tunnel frame / fill floor at {size}", value, f"<= {limit}", verdict(value, limit)))
        for key, what, limit in (
                ("per_frame_ms", "qel-host render, 60 frames, start-up included / module frame", HOST_TARGET),
                ("marginal_ms", "qel-host render a frame past start-up / module frame", HOST_PAST_STARTUP_TARGET)):
            host = self.host[key] if self.host else None
            value = ratio(host, self.host_frame)
            rows.append((what + " (1024x1024, PNG)", value, f"<= {limit}", verdict(value, limit)))
        for name, _, _, ratio_key, what, limit in PAIRED_TARGETS:
            if name in self.main:
                value = self.counter(name, ratio_key)
                rows.append((what, value, f"<= {limit}", verdict(value, limit)))
        baseline = self.png_cpu("png_encode/libpng_zlib_baseline")
        used = self.png_cpu(PNG_USED)
        if baseline is not None and used is not None:
            value = used / baseline
            rows.append(("PNG encoding CPU per 1024x1024 frame / the former writer's", value, "<= 0.5",
                         verdict(value, 0.5)))
        allocations = self.counter("memory_frame_allocations", "allocations_per_frame")
        rows.append(("heap allocations per frame", allocations, "0",
                     "n/a" if allocations is None else ("met" if allocations == 0 else "MISSED")))
        value = self.counter("prepare_frames", "gl_over_cpu")
        rows.append(("prepare: frame propagation via GL matrix stack / CPU only", value,
                     f"<= {FRAMES_GL_TARGET}", verdict(value, FRAMES_GL_TARGET)))
        value = self.counter("prepare_whole", "prepare_over_frame")
        rows.append(("prepare whole / module frame at 1024x1024", value, f"<= {PREPARE_TARGET}",
                     verdict(value, PREPARE_TARGET)))
        return rows

    def png_cpu(self, name):
        entry = self.main.get(name)
        return entry["cpu_time_ms"] if entry else None

    def png_rows(self):
        """(rule, CPU ms per frame, bytes per frame) for each PNG writer benchmarked."""
        return [(what, self.png_cpu(name), self.counter(name, "bytes")) for name, what in PNG_RULES
                if name in self.main]

    def paired_rows(self):
        """(what, figure ms, module frame ms, ratio) for the paired benchmarks present."""
        return [(what, self.counter(name, figure), self.counter(name, frame), self.counter(name, ratio_key))
                for name, figure, frame, ratio_key, what, _ in PAIRED_TARGETS if name in self.main]

    def host_rows(self):
        """(what, host series) for each series of qel-host runs."""
        described = {"default": "all CPUs", "pinned": "pinned to 2 CPUs (taskset -c 0,1)",
                     "pinned_machine_threads": "pinned to 2 CPUs"}
        rows = []
        for key in ("default", "pinned", "pinned_machine_threads"):
            host = self.hosts.get(key)
            if host:
                what = described[key]
                what += f", `{host['render_options']}`" if host["render_options"] else ", encoder threads from the mask"
                rows.append((what, host))
        return rows

    def peer_rows(self):
        rows = []
        for size in MESH_SIZES:
            name = f"mesh_peers/{size}"
            rows.append((size, self.counter(name, "list_ms"), self.counter(name, "immediate_ms"),
                         self.counter(name, "vbo_ms"), self.counter(name, "immediate_over_list"),
                         self.counter(name, "vbo_over_list")))
        return rows

    def thread_rows(self):
        rows = []
        for n in ("1", "2", "default"):
            figures = self.threads.get(n)
            if figures is None:
                continue
            rows.append((n, self.frame(REFERENCE, figures), self.floor(REFERENCE, figures),
                         self.frame_ratio(REFERENCE, figures)))
        return rows


def prepare_parts(r):
    return [
        ("whole (fresh instance)", r.counter("prepare_whole", "prepare_ms")),
        ("path (seed, 250 control points, 1000 samples)", ms(r.main, "prepare_path")),
        ("frame propagation through the GL matrix stack", r.counter("prepare_frames", "gl_ms")),
        ("the same arithmetic on the CPU only", r.counter("prepare_frames", "cpu_ms")),
        ("display list compile", ms(r.main, "prepare_compile")),
        ("module frame at 1024x1024, run in alternation with prepare", r.counter("prepare_whole", "frame_ms")),
    ]


def print_report(r):
    ctx = r.context
    print(f"\nmachine: {ctx.get('cpu_model', '?')}, {cpus(ctx)}; "
          f"GL renderer: {ctx.get('gl_renderer', '?')}; date: {ctx.get('date', '?')}")
    print("\nframe against the fill-rate floor, timed in alternation (median wall time, ms)")
    for size in SIZES:
        print(f"  {size:>10}  tunnel {fmt(r.frame(size)):>7}  floor {fmt(r.floor(size)):>7}"
              f"  ratio {fmt(r.frame_ratio(size))}"
              f"  (rendering thread's CPU: tunnel {fmt(r.counter(f'tunnel_frame/{size}', 'tunnel_thread_cpu_ms'))},"
              f" floor {fmt(r.counter(f'tunnel_frame/{size}', 'floor_thread_cpu_ms'))})")
    print("\nmesh peers in the same two-pass frame (ms; ratio to the display list)")
    for size, listed, immediate, vbo, ri, rv in r.peer_rows():
        print(f"  {size:>10}  list {fmt(listed)}  immediate {fmt(immediate)} ({fmt(ri)})  VBO {fmt(vbo)} ({fmt(rv)})")
    print("\nprepare (ms)")
    for what, value in prepare_parts(r):
        print(f"  {what:<60} {fmt(value, 3)}")
    print("\nllvmpipe threads at 1024x1024 (ms)")
    for n, frame, floor, value in r.thread_rows():
        print(f"  LP_NUM_THREADS={n:<8} tunnel {fmt(frame)}  floor {fmt(floor)}  ratio {fmt(value)}")
    print("\nmemory")
    print(f"  allocations per frame {fmt(r.counter('memory_frame_allocations', 'allocations_per_frame'))}"
          f", module object {fmt(r.counter('memory_frame_allocations', 'module_object_bytes'), 0)} bytes"
          f", resident growth over {fmt(r.counter('memory_resident_growth', 'frames'), 0)} frames "
          f"{fmt(r.counter('memory_resident_growth', 'rss_growth_kib'), 0)} KiB"
          f" ({fmt(r.counter('memory_resident_growth', 'rss_growth_first_half_kib'), 0)} +"
          f" {fmt(r.counter('memory_resident_growth', 'rss_growth_second_half_kib'), 0)})")
    print("\nPNG encoding of a 1024x1024 tunnel frame (CPU ms; bytes)")
    for what, cpu, size in r.png_rows():
        print(f"  {what:<62} {fmt(cpu):>6} ms  {fmt(size, 0):>8} bytes")
    for what, figure, frame, value in r.paired_rows():
        print(f"\n{what}: {fmt(figure)} ms against {fmt(frame)} ms, ratio {fmt(value)}")
    for what, h in r.host_rows():
        print(f"\nqel-host render 1024x1024 PNG, {what}: {fmt(h['per_frame_ms'])} ms a frame over {h['frames']} frames"
              f" (start-up and finish {fmt(h['startup_ms'], 0)} ms, {fmt(h['marginal_ms'])} ms a frame without them);"
              f" module frame between the runs {fmt(h['module_frame_ms'])} ms;"
              f" --time: setting up {fmt(h['setting_up_ms'], 0)} ms, frame loop {fmt(h['loop_ms'])} ms a frame"
              f" ({fmt(h['drawing_ms'])} drawing, {fmt(h['reading_back_ms'])} reading back,"
              f" {fmt(h['waiting_ms'])} waiting for the outputs), finishing {fmt(h['finishing_ms'], 0)} ms")
    print("\nratios against their targets")
    for what, value, target, result in r.target_rows():
        print(f"  {what:<78} {fmt(value):>7}  target {target:<7} {result}")


def cpus(ctx):
    usable, machine = ctx.get("usable_cpus"), ctx.get("machine_cpus", ctx.get("num_cpus", "?"))
    if usable is None:
        return f"{machine} CPUs"
    return f"{usable} CPUs usable" + (f" (of {machine} in the machine)" if str(usable) != str(machine) else "")


def markdown(r, chart_path, readme_path):
    ctx = r.context
    lines = [BEGIN, "## Benchmarks", ""]
    lines.append("Google Benchmark on the tests' headless context; `scripts/bench_table.py` writes this section "
                 "and the chart from the benchmarks' JSON. Each figure is timed in alternation with its "
                 "baseline in one loop (the module's frame and the fill-rate floor, the display list and its "
                 "peers, prepare and a frame), so that load from elsewhere on a shared machine falls on both; "
                 "a figure is the median wall time over a repetition's runs, each frame ended with `glFinish`, "
                 "and the table gives the median of five repetitions, run interleaved at random with the "
                 "other benchmarks.")
    lines.append("")
    lines.append("`bash scripts/bench.sh` builds, runs the benchmarks (a few minutes) and prints the figures "
                 "and the ratios against their targets; `bash scripts/bench.sh --publish` also rewrites this "
                 "section and `docs/bench-chart.svg`.")
    lines.append("")
    lines.append(f"Machine: {ctx.get('cpu_model', '?')}, {cpus(ctx)}, "
                 f"load average at start {', '.join(fmt(x) for x in ctx.get('load_avg', []))}. "
                 f"GL renderer: `{ctx.get('gl_renderer', '?')}`. Date: {ctx.get('date', '?')}.")
    lines.append("")
    lines.append("| ratio | measured | target | |")
    lines.append("|---|---|---|---|")
    for what, value, target, result in r.target_rows():
        lines.append(f"| {what} | {fmt(value)} | {target.replace('<=', '≤')} | {result} |")
    lines.append("")
    lines.append("| size | pixels | tunnel frame (ms) | fill floor (ms) | tunnel / floor "
                 "| rendering thread's CPU, tunnel (ms) | rendering thread's CPU, floor (ms) |")
    lines.append("|---|---|---|---|---|---|---|")
    for size in SIZES:
        w, h = (int(x) for x in size.split("x"))
        lines.append(f"| {size} | {w * h} | {fmt(r.frame(size))} | {fmt(r.floor(size))} | "
                     f"{fmt(r.frame_ratio(size))} | "
                     f"{fmt(r.counter(f'tunnel_frame/{size}', 'tunnel_thread_cpu_ms'))} | "
                     f"{fmt(r.counter(f'tunnel_frame/{size}', 'floor_thread_cpu_ms'))} |")
    lines.append("")
    lines.append("The rendering thread's CPU time is the part of a frame that does not spread over "
                 "llvmpipe's threads: for the tube, mostly its vertices (two passes of the display list, "
                 "about 52,000 vertices a frame), a fixed cost whatever the size.")
    lines.append("")
    if chart_path:
        rel = os.path.relpath(chart_path, os.path.dirname(os.path.abspath(readme_path)))
        lines.append(f"![left: frame time against pixel count, tunnel frame and fill-rate floor; right: "
                     f"qel-host's and the bridge's frame beside the module's at 1024x1024]({rel})")
        lines.append("")
    lines.append("The floor's cost spreads over llvmpipe's rasteriser threads and the tube's vertex work does "
                 "not, so the ratio rises with the threads a run gets (fewer when the machine is busy):")
    lines.append("")
    lines.append("| llvmpipe threads | tunnel frame at 1024x1024 (ms) | fill floor (ms) | tunnel / floor |")
    lines.append("|---|---|---|---|")
    for n, frame, floor, value in r.thread_rows():
        lines.append(f"| `LP_NUM_THREADS={n}` | {fmt(frame)} | {fmt(floor)} | {fmt(value)} |"
                     if n != "default" else f"| default | {fmt(frame)} | {fmt(floor)} | {fmt(value)} |")
    lines.append("")
    lines.append("The same mesh in the same two-pass frame, sent three ways:")
    lines.append("")
    lines.append("| size | display list (ms) | immediate mode (ms) | vertex buffer (ms) | immediate / list | VBO / list |")
    lines.append("|---|---|---|---|---|---|")
    for size, listed, immediate, vbo, ri, rv in r.peer_rows():
        lines.append(f"| {size} | {fmt(listed)} | {fmt(immediate)} | {fmt(vbo)} | {fmt(ri)} | {fmt(rv)} |")
    lines.append("")
    lines.append("| `prepare` | ms |")
    lines.append("|---|---|")
    for what, value in prepare_parts(r):
        lines.append(f"| {what} | {fmt(value, 3)} |")
    lines.append("")
    allocations = r.counter("memory_frame_allocations", "allocations_per_frame")
    lines.append(f"Memory: {fmt(allocations, 0) if allocations == 0 else fmt(allocations)} heap allocations per frame (counted over "
                 f"{fmt(r.counter('memory_frame_allocations', 'frames'), 0)} frames), module object "
                 f"{fmt(r.counter('memory_frame_allocations', 'module_object_bytes'), 0)} bytes, resident memory "
                 f"growth {fmt(r.counter('memory_resident_growth', 'rss_growth_kib'), 0)} KiB over "
                 f"{fmt(r.counter('memory_resident_growth', 'frames'), 0)} frames at 256x256 "
                 f"({fmt(r.counter('memory_resident_growth', 'rss_growth_first_half_kib'), 0)} KiB in the first half, "
                 f"{fmt(r.counter('memory_resident_growth', 'rss_growth_second_half_kib'), 0)} KiB in the second).")
    if r.host_rows():
        lines.append("")
        lines.append(f"`qel-host render --size 1024x1024 --frames N --position 0:N/2 --out DIR --time`, runs of "
                     f"{r.host['frames']} and {r.host['short_frames']} frames five times each; the difference "
                     "gives a frame past start-up, and the module's frame alone is timed between the runs "
                     "in the same way (pinned too, for the pinned rows). `--time` splits the "
                     f"{r.host['frames']}-frame run (medians):")
        lines.append("")
        lines.append("| run | a frame, start-up included (ms) | a frame past start-up (ms) | module frame (ms) "
                     "| ratio with / past start-up | start-up and finish (ms) | setting up (ms) "
                     "| reading back (ms a frame) | waiting for the outputs (ms a frame) | finishing (ms) |")
        lines.append("|---|---|---|---|---|---|---|---|---|---|")
        for what, h in r.host_rows():
            lines.append(f"| {what} | {fmt(h['per_frame_ms'])} | {fmt(h['marginal_ms'])} | "
                         f"{fmt(h['module_frame_ms'])} | {fmt(ratio(h['per_frame_ms'], h['module_frame_ms']))} / "
                         f"{fmt(ratio(h['marginal_ms'], h['module_frame_ms']))} | {fmt(h['startup_ms'], 0)} | "
                         f"{fmt(h['setting_up_ms'], 0)} | {fmt(h['reading_back_ms'])} | {fmt(h['waiting_ms'])} | "
                         f"{fmt(h['finishing_ms'], 0)} |")
        lines.append("")
        lines.append("Reading back: llvmpipe's `glReadPixels` waits for everything its context has sent to "
                     "the rasteriser, so in the rendering context the read of a frame also waited for the "
                     "frame drawn after it. Frames are read by a thread with a context of its own, sharing "
                     "the framebuffers' renderbuffers, which waits for the fence behind the frame it reads. "
                     "A read from that context still waits for the whole queue while a finished batch of "
                     "llvmpipe's commands names the renderbuffer as its target (3.1-3.5 ms instead of "
                     "0.6-0.8 in a standalone test), and the rendering context reuses a finished batch for "
                     "the next frame it begins. So with three targets frame N-2 is read once frame N is "
                     "begun, while frames N-1 and N rasterise, and the rendering thread waits for frame N-1 "
                     "to be drawn before it draws frame N+1 (over 200-frame runs 0.3 ms a frame less than "
                     "reading each frame before the next goes to the rasteriser). \"Reading back\" in "
                     "`--time` is that wait for llvmpipe's rasteriser, which the encoders share the CPUs "
                     "with.")
        lines.append("")
        lines.append("Where start-up and finish go (profiled with `perf record`, `strace` and timers around "
                     "each step): the EGL context 40-64 ms, made on a thread of its own (`eglInitialize` "
                     "30-47 ms, about 40% of it the dynamic loader relocating Mesa's driver and LLVM and "
                     "taking the page faults that brings; the context 7-10 ms). Meanwhile the plug-in loads "
                     "and the module is created; loading the plug-in waits for the loader's lock until "
                     "Mesa's libraries are in, which costs nothing, since the context takes longer. Then "
                     "on the rendering thread the textures (about 2 ms) and the module's `prepare` (4-18 ms "
                     "in a fresh process, 5 ms in the benchmark above), while the read-back thread makes its "
                     "own context (3-6 ms) and the first frame's colour and depth renderbuffers (about 4 ms "
                     "each: llvmpipe clears their memory, which faults it in a page at a time), and another "
                     "thread makes the frames the run will fill. The other targets' renderbuffers are made "
                     "when each is first drawn into, while the frames before rasterise, so the first frame "
                     "waits 0-2 ms for its own (0-15 ms when it waited for all of them). The start-up and "
                     "finish column also holds what the first frames take beyond later ones: the first frame "
                     "17-28 ms on the rendering thread, in which LLVM generates llvmpipe's code for the "
                     "frame's states (pass managers and instruction selection in the profile) and the "
                     "fragment variants are loaded from Mesa's shader cache (about 220 ms on a first run, "
                     "when they are compiled), and about 1 ms more for each of the next nine; and the "
                     "process's own start (about 6 ms) and exit (about 10 ms: the kernel freeing the "
                     "process; leaving out every destructor with `_exit` changed nothing measurable). "
                     "Finishing, 13-15 ms, is the encoding of the last frames (about 9 ms each), which no "
                     "other work follows; the module, textures, framebuffers and contexts are taken down "
                     "meanwhile (6-11 ms). The encoder threads start once, with the outputs, and each keeps "
                     "its compressor and a band of filtered rows (about 128 KB) for the whole run; with 4 "
                     "encoders on 15 CPUs and three targets a 60-frame PNG run takes about 24,300 page "
                     "faults and 155 MB, against 29,600 and 176 MB with 6 encoders each filtering whole "
                     "frames and two targets. The driver's "
                     "part alone, about 80 ms before and during the first frame, is worth some 15 module "
                     "frames, a quarter of a 60-frame run.")
    if r.png_rows():
        lines.append("")
        lines.append("PNG encoding of a 1024x1024 tunnel frame (four views, read back as render reads them; the "
                     "encoding thread's CPU time):")
        lines.append("")
        lines.append("| writer | CPU per frame (ms) | bytes per frame |")
        lines.append("|---|---|---|")
        for what, cpu, size in r.png_rows():
            lines.append(f"| {what} | {fmt(cpu)} | {fmt(size, 0)} |")
        lines.append("")
        lines.append("igzip (Debian's libisal-dev) takes about half libdeflate's CPU at their fastest levels "
                     "that compress, for files about 7% larger and still smaller than the former writer's; "
                     "frames are encoded on the CPUs that rasterise the next ones, so the CPU counts more "
                     "than the bytes. Up on every row is within 2% of choosing Sub or Up per row, without the "
                     "choice. libdeflate's CRC-32 closes each chunk.")
    if r.paired_rows():
        lines.append("")
        lines.append("| paired with the module's frame | ms | module frame (ms) | ratio |")
        lines.append("|---|---|---|---|")
        for what, figure, frame, value in r.paired_rows():
            lines.append(f"| {what} | {fmt(figure)} | {fmt(frame)} | {fmt(value)} |")
    lines.append(END)
    return "\n".join(lines)


def write_readme(path, section):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    start, end = text.find(BEGIN), text.find(END)
    if start < 0 or end < start:
        sys.exit(f"bench_table.py: {path} has no {BEGIN} ... {END} section")
    text = text[:start] + section + text[end + len(END):]
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def svg_chart(r, path):
    """Left, frame time against pixel count: tunnel frame and fill-rate floor. Right, at
    1024x1024, each host's or bridge's frame beside the module's frame timed with it."""
    import matplotlib
    matplotlib.use("svg")
    import matplotlib.pyplot as plt

    # The same figures give the same file: fixed ids, no date.
    plt.rcParams["svg.hashsalt"] = "qel-bench"
    # Text stays text: a smaller file, and the figures can be searched and read in it.
    plt.rcParams["svg.fonttype"] = "none"
    plt.rcParams["font.size"] = 9
    figure, (left, right) = plt.subplots(1, 2, figsize=(12, 4.6), gridspec_kw={"width_ratios": [1, 1.3]})
    figure.suptitle(f"Benchmarks on {r.context.get('gl_renderer', '?')}, {cpus(r.context)}", fontsize=10)

    pixels = [int(s.split("x")[0]) * int(s.split("x")[1]) for s in SIZES]
    for label, values, colour in (("tunnel frame", [r.frame(s) for s in SIZES], "#c0392b"),
                                  ("fill-rate floor", [r.floor(s) for s in SIZES], "#2471a3")):
        pts = [(x, y) for x, y in zip(pixels, values) if y is not None]
        left.plot([p[0] / 1e6 for p in pts], [p[1] for p in pts], marker="o", color=colour, label=label)
    for size, x in zip(SIZES, pixels):
        left.annotate(size, (x / 1e6, 0), textcoords="offset points", xytext=(0, 4), ha="center",
                      fontsize=7, color="#555")
    left.set_xlabel("million pixels per frame")
    left.set_ylabel("ms per frame (median)")
    left.set_ylim(bottom=0)
    left.set_xlim(left=0)
    left.grid(True, color="#ddd")
    left.legend(loc="upper left")
    left.set_title("the module's frame and the fill-rate floor")

    pairs = []
    for what, h in r.host_rows():
        pinned = "pinned" in what
        short = "qel-host PNG" + (", pinned to 2 CPUs" if pinned else "")
        if h["render_options"]:
            short += f", {h['render_options']}"
        pairs.append((short + ", start-up incl.", h["per_frame_ms"], h["module_frame_ms"],
                      ratio(h["per_frame_ms"], h["module_frame_ms"]), HOST_TARGET if not pinned else None))
        pairs.append((short + ", past start-up", h["marginal_ms"], h["module_frame_ms"],
                      ratio(h["marginal_ms"], h["module_frame_ms"]), HOST_PAST_STARTUP_TARGET if not pinned else None))
    # The paired benchmarks' own ratio, as in the table (each takes it from its own medians).
    for name, figure_key, frame_key, ratio_key, what, limit in PAIRED_TARGETS:
        if name in r.main:
            short = "qel-host y4m into ffmpeg, past start-up" if name.startswith("host_render_y4m") \
                else "OBS source, CPU a frame" if name.startswith("obs_source") else "frei0r bridge update"
            pairs.append((short, r.counter(name, figure_key), r.counter(name, frame_key), r.counter(name, ratio_key),
                          limit))
    # Top to bottom in the order above: horizontal bars, so that the labels have room.
    rows = list(range(len(pairs)))[::-1]
    height = 0.38
    right.barh([y + height / 2 for y in rows], [p[2] or 0 for p in pairs], height, color="#999",
               label="module frame, timed with it")
    right.barh([y - height / 2 for y in rows], [p[1] or 0 for p in pairs], height, color="#c0392b",
               label="host or bridge frame")
    for y, (_, figure_ms, _, value, limit) in zip(rows, pairs):
        if figure_ms is None or value is None:
            continue
        text = f"{value:.2f}x" + (f" (target ≤ {limit})" if limit else "")
        right.annotate(text, (figure_ms, y - height / 2), textcoords="offset points", xytext=(4, 0),
                       va="center", fontsize=7)
    right.set_yticks(rows, [p[0] for p in pairs], fontsize=7)
    right.set_xlabel("ms per 1024x1024 frame")
    right.set_xlim(0, max([p[1] or 0 for p in pairs] + [p[2] or 0 for p in pairs] + [1]) * 1.35)
    right.grid(True, axis="x", color="#ddd")
    right.legend(loc="lower right", fontsize=7)
    right.set_title("beside the module's frame (ratio to it)")
    figure.tight_layout()
    figure.savefig(path, format="svg", metadata={"Date": None})
    plt.close(figure)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--results", required=True, help="folder with main.json, threads-N.json, host.json")
    parser.add_argument("--readme", help="README to rewrite the bench section of")
    parser.add_argument("--chart", help="SVG file to write the chart to")
    args = parser.parse_args()
    r = Results(args.results)
    print_report(r)
    if args.chart:
        os.makedirs(os.path.dirname(os.path.abspath(args.chart)), exist_ok=True)
        svg_chart(r, args.chart)
    if args.readme:
        write_readme(args.readme, markdown(r, args.chart, args.readme))


if __name__ == "__main__":
    main()
