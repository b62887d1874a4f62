#!/usr/bin/env python3
"""Turns the JSON of scripts/bench.sh into the ratios against their targets.

Prints the figures and ratios. With --readme, rewrites the README's section between
<!-- bench:begin --> and <!-- bench:end --> with tables of them; with --chart, writes an SVG
chart of frame time against pixel count (tunnel frame and fill-rate floor).

Standard library only.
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


def load_host(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    runs = data["runs"]

    def median(values):
        values = sorted(values)
        mid = len(values) // 2
        return values[mid] if len(values) % 2 else (values[mid - 1] + values[mid]) / 2

    lengths = sorted({r["frames"] for r in runs})
    long_n, short_n = lengths[-1], lengths[0]
    long_s = median([r["seconds"] for r in runs if r["frames"] == long_n])
    short_s = median([r["seconds"] for r in runs if r["frames"] == short_n])
    return {
        "frames": long_n,
        "seconds": long_s,
        "per_frame_ms": long_s / long_n * 1e3,
        "marginal_ms": (long_s - short_s) / (long_n - short_n) * 1e3 if long_n != short_n else None,
        "startup_ms": (short_s - short_n * (long_s - short_s) / (long_n - short_n)) * 1e3
        if long_n != short_n else None,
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
        host_path = os.path.join(directory, "host.json")
        self.host = load_host(host_path) if os.path.exists(host_path) else None
        # the module's frame timed between the host's runs
        frames = []
        for name in sorted(os.listdir(directory)):
            if re.fullmatch(r"host-frame-\d+\.json", name):
                frames.append(self.frame(REFERENCE, load_benchmarks(os.path.join(directory, name))[0]))
        frames = sorted(f for f in frames if f is not None)
        self.host_frame = frames[len(frames) // 2] if frames else None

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
        for key, what in (("per_frame_ms", "qel-host render end to end, start-up included / module frame"),
                          ("marginal_ms", "qel-host render a frame past start-up / module frame")):
            host = self.host[key] if self.host else None
            value = ratio(host, self.host_frame)
            rows.append((what + " (1024x1024, PNG)", value, f"<= {HOST_TARGET}", verdict(value, HOST_TARGET)))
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
    print(f"\nmachine: {ctx.get('cpu_model', '?')}, {ctx.get('num_cpus', '?')} CPUs; "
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
    if r.host:
        h = r.host
        print(f"\nqel-host render 1024x1024 PNG: {fmt(h['per_frame_ms'])} ms a frame over {h['frames']} frames"
              f" (start-up {fmt(h['startup_ms'], 0)} ms, {fmt(h['marginal_ms'])} ms a frame without it);"
              f" module frame between the runs {fmt(r.host_frame)} ms")
    print("\nratios against their targets")
    for what, value, target, result in r.target_rows():
        print(f"  {what:<78} {fmt(value):>7}  target {target:<7} {result}")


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
    lines.append(f"Machine: {ctx.get('cpu_model', '?')}, {ctx.get('num_cpus', '?')} CPUs, "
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
        lines.append(f"![frame time against pixel count, tunnel frame and fill-rate floor]({rel})")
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
    if r.host:
        h = r.host
        lines.append("")
        lines.append(f"`qel-host render --size 1024x1024 --frames {h['frames']} --position 0:{h['frames'] // 2} "
                     f"--out DIR`: "
                     f"{fmt(h['per_frame_ms'])} ms a frame end to end (start-up {fmt(h['startup_ms'], 0)} ms "
                     f"included; {fmt(h['marginal_ms'])} ms a frame without it), against "
                     f"{fmt(r.host_frame)} ms for the module's frame alone, timed between the host's runs.")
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


def svg_chart(r):
    """Frame time (ms) against pixel count: the tunnel frame and the fill-rate floor."""
    width, height = 640, 400
    left, right, top, bottom = 70, 160, 40, 60
    series = [
        ("tunnel frame", "#c0392b", [(int(s.split("x")[0]) * int(s.split("x")[1]), r.frame(s)) for s in SIZES]),
        ("fill-rate floor", "#2471a3", [(int(s.split("x")[0]) * int(s.split("x")[1]), r.floor(s)) for s in SIZES]),
    ]
    points = [p for _, _, pts in series for p in pts if p[1] is not None]
    max_x = max(p[0] for p in points) if points else 1
    max_y = max(p[1] for p in points) if points else 1

    def nice(value):
        exponent = math.floor(math.log10(value))
        for step in (1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6, 8, 10):
            if step * 10 ** exponent >= value:
                return step * 10 ** exponent
        return 10 ** (exponent + 1)

    y_top = nice(max_y * 1.1)
    x_top = nice(max_x * 1.05)
    plot_w, plot_h = width - left - right, height - top - bottom

    def px(x):
        return left + x / x_top * plot_w

    def py(y):
        return top + plot_h - y / y_top * plot_h

    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
           f'viewBox="0 0 {width} {height}" font-family="sans-serif" font-size="12">',
           f'<rect width="{width}" height="{height}" fill="white"/>',
           f'<text x="{left}" y="22" font-size="14">Frame time against pixel count '
           f'({escape(r.context.get("gl_renderer", "?"))})</text>']
    divisions = next((n for n in (5, 6, 4) if float(y_top / n).is_integer()), 5)
    for k in range(divisions + 1):
        y = y_top * k / divisions
        out.append(f'<line x1="{left}" y1="{py(y):.1f}" x2="{left + plot_w}" y2="{py(y):.1f}" stroke="#ddd"/>')
        out.append(f'<text x="{left - 6}" y="{py(y) + 4:.1f}" text-anchor="end">{y:g}</text>')
    for k in range(6):
        x = x_top * k / 5
        out.append(f'<line x1="{px(x):.1f}" y1="{top}" x2="{px(x):.1f}" y2="{top + plot_h}" stroke="#eee"/>')
        out.append(f'<text x="{px(x):.1f}" y="{top + plot_h + 18}" text-anchor="middle">{x / 1e6:g}M</text>')
    out.append(f'<line x1="{left}" y1="{top + plot_h}" x2="{left + plot_w}" y2="{top + plot_h}" stroke="black"/>')
    out.append(f'<line x1="{left}" y1="{top}" x2="{left}" y2="{top + plot_h}" stroke="black"/>')
    out.append(f'<text x="{left + plot_w / 2}" y="{height - 6}" text-anchor="middle">pixels per frame</text>')
    out.append(f'<text x="18" y="{top + plot_h / 2}" text-anchor="middle" '
               f'transform="rotate(-90 18 {top + plot_h / 2})">ms per frame (median)</text>')
    for index, (label, colour, pts) in enumerate(series):
        pts = [p for p in pts if p[1] is not None]
        path = " ".join(f"{px(x):.1f},{py(y):.1f}" for x, y in pts)
        out.append(f'<polyline points="{path}" fill="none" stroke="{colour}" stroke-width="2"/>')
        for x, y in pts:
            out.append(f'<circle cx="{px(x):.1f}" cy="{py(y):.1f}" r="4" fill="{colour}"/>')
        ly = top + 20 + index * 22
        out.append(f'<line x1="{left + plot_w + 15}" y1="{ly}" x2="{left + plot_w + 40}" y2="{ly}" '
                   f'stroke="{colour}" stroke-width="2"/>')
        out.append(f'<text x="{left + plot_w + 46}" y="{ly + 4}">{label}</text>')
    # the small sizes sit close together: alternate two label rows
    for index, size in enumerate(SIZES):
        w, h = (int(x) for x in size.split("x"))
        out.append(f'<line x1="{px(w * h):.1f}" y1="{top + plot_h}" x2="{px(w * h):.1f}" y2="{top + plot_h + 4}" '
                   f'stroke="#555"/>')
        out.append(f'<text x="{px(w * h):.1f}" y="{top + plot_h + 32 + 11 * (index % 2)}" text-anchor="middle" '
                   f'font-size="10" fill="#555">{size}</text>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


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
        with open(args.chart, "w", encoding="utf-8") as f:
            f.write(svg_chart(r))
    if args.readme:
        write_readme(args.readme, markdown(r, args.chart, args.readme))


if __name__ == "__main__":
    main()
