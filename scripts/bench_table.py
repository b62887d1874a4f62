#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Turns the JSON of scripts/bench.sh into the ratios against their targets.

Prints the figures and ratios. With --page, rewrites the section of a Markdown page (the
benchmark page, docs/BENCHMARKS.md) between
<!-- bench:begin --> and <!-- bench:end -->: scripts/bench-section.md.in, the section's text,
filled in with the figures (python3 scripts/bench-section-check/check.py checks the text written
from saved results); with --chart, draws an SVG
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
    ("osc_flood_frame/1024x1024", "flooded_ms", "quiet_ms", "flooded_over_quiet",
     "qel-host view's frame under 10,000 OSC messages a second / the frame without them (1024x1024)", 1.3),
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


TEMPLATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bench-section.md.in")
# {{! ...  }} a comment (to a line ending in " }}"); {{#NAME}} and {{/NAME}} each on a line of its
# own around a block; {{NAME}} a value.
COMMENT = re.compile(r"^\{\{!.*? \}\}\n", re.S | re.M)
BLOCK = re.compile(r"^\{\{#(\w+)\}\}\n(.*?)^\{\{/\1\}\}\n", re.S | re.M)
VALUE = re.compile(r"\{\{(\w+)\}\}")


def fill(template, values):
    """The template with its blocks and values filled in from values: a block whose value is a
    list is repeated for each of its rows (dicts of values), any other block is kept once when
    its value is true and dropped when not. A name without a value is an error."""

    def block(match):
        value = values[match.group(1)]
        rows = value if isinstance(value, list) else [{}] if value else []
        return "".join(fill(match.group(2), {**values, **row}) for row in rows)

    # Blocks first, so that the values of a block's rows are the ones that fill it.
    text = BLOCK.sub(block, COMMENT.sub("", template))
    return VALUE.sub(lambda match: str(values[match.group(1)]), text)


def section_values(r, chart_path, page_path):
    """The figures of the section, formatted, by their names in the template."""
    ctx = r.context
    counter = r.counter
    allocations = counter("memory_frame_allocations", "allocations_per_frame")
    values = {
        "cpu_model": ctx.get("cpu_model", "?"),
        "cpus": cpus(ctx),
        "load_average": ", ".join(fmt(x) for x in ctx.get("load_avg", [])),
        "gl_renderer": ctx.get("gl_renderer", "?"),
        "date": ctx.get("date", "?"),
        "targets": [{"what": what, "value": fmt(value), "target": target.replace("<=", "≤"), "verdict": result}
                    for what, value, target, result in r.target_rows()],
        "sizes": [{"size": size, "pixels": int(size.split("x")[0]) * int(size.split("x")[1]),
                   "frame": fmt(r.frame(size)), "floor": fmt(r.floor(size)), "ratio": fmt(r.frame_ratio(size)),
                   "frame_cpu": fmt(counter(f"tunnel_frame/{size}", "tunnel_thread_cpu_ms")),
                   "floor_cpu": fmt(counter(f"tunnel_frame/{size}", "floor_thread_cpu_ms"))}
                  for size in SIZES],
        "chart": os.path.relpath(chart_path, os.path.dirname(os.path.abspath(page_path))) if chart_path else "",
        "threads": [{"label": f"`LP_NUM_THREADS={n}`" if n != "default" else "default",
                     "frame": fmt(frame), "floor": fmt(floor), "ratio": fmt(value)}
                    for n, frame, floor, value in r.thread_rows()],
        "peers": [{"size": size, "list": fmt(listed), "immediate": fmt(immediate), "vbo": fmt(vbo),
                   "immediate_ratio": fmt(ri), "vbo_ratio": fmt(rv)}
                  for size, listed, immediate, vbo, ri, rv in r.peer_rows()],
        "prepare": [{"what": what, "ms": fmt(value, 3)} for what, value in prepare_parts(r)],
        # No allocation is written "0", as a count; any other figure as a mean, "0.50".
        "allocations": fmt(allocations, 0) if allocations == 0 else fmt(allocations),
        "allocation_frames": fmt(counter("memory_frame_allocations", "frames"), 0),
        "module_object_bytes": fmt(counter("memory_frame_allocations", "module_object_bytes"), 0),
        "rss_growth": fmt(counter("memory_resident_growth", "rss_growth_kib"), 0),
        "rss_frames": fmt(counter("memory_resident_growth", "frames"), 0),
        "rss_growth_first_half": fmt(counter("memory_resident_growth", "rss_growth_first_half_kib"), 0),
        "rss_growth_second_half": fmt(counter("memory_resident_growth", "rss_growth_second_half_kib"), 0),
        "host_section": bool(r.host_rows()),
        "host_frames": r.host["frames"] if r.host else "",
        "host_short_frames": r.host["short_frames"] if r.host else "",
        "host_runs": [{"what": what, "per_frame": fmt(h["per_frame_ms"]), "past_startup": fmt(h["marginal_ms"]),
                       "module_frame": fmt(h["module_frame_ms"]),
                       "ratio": fmt(ratio(h["per_frame_ms"], h["module_frame_ms"])),
                       "past_startup_ratio": fmt(ratio(h["marginal_ms"], h["module_frame_ms"])),
                       "startup": fmt(h["startup_ms"], 0), "setting_up": fmt(h["setting_up_ms"], 0),
                       "reading_back": fmt(h["reading_back_ms"]), "waiting": fmt(h["waiting_ms"]),
                       "finishing": fmt(h["finishing_ms"], 0)}
                      for what, h in r.host_rows()],
        "png_writers": [{"what": what, "cpu": fmt(cpu), "bytes": fmt(size, 0)} for what, cpu, size in r.png_rows()],
        "paired": [{"what": what, "figure": fmt(figure), "frame": fmt(frame), "ratio": fmt(value)}
                   for what, figure, frame, value in r.paired_rows()],
    }
    values["png_section"] = bool(values["png_writers"])
    values["paired_section"] = bool(values["paired"])
    return values


def markdown(r, chart_path, page_path, template_path=TEMPLATE):
    """The page's section, its markers included: the template filled in with r's figures (the
    chart linked relative to the page)."""
    with open(template_path, encoding="utf-8") as f:
        template = f.read()
    return BEGIN + "\n" + fill(template, section_values(r, chart_path, page_path)) + END


def write_page(path, section):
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
    # --readme is the former name, from when the section was the README's.
    parser.add_argument("--page", "--readme", dest="page", help="Markdown page to rewrite the bench section of")
    parser.add_argument("--chart", help="SVG file to write the chart to")
    args = parser.parse_args()
    r = Results(args.results)
    print_report(r)
    if args.chart:
        os.makedirs(os.path.dirname(os.path.abspath(args.chart)), exist_ok=True)
        svg_chart(r, args.chart)
    if args.page:
        write_page(args.page, markdown(r, args.chart, args.page))


if __name__ == "__main__":
    main()
