// SPDX-License-Identifier: MIT
// prepare, whole and in parts, against the same ring-frame arithmetic on the CPU only.
//
// The parts are the module's own steps (tunnel_parts.h: path sampling, frame propagation
// through the GL matrix stack, list compile), each timed alone; the CPU-only propagation's
// result is compared with the module's arrays (a counter).
#include "bench_registry.h"
#include "bench_scene.h"
#include "paired_timing.h"
#include "ring_frames.h"
#include "tunnel_parts.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

bench_scene& reference_scene()
{
    return bench_scene::of_size(reference_size.width, reference_size.height);
}

// A host prepares each instance once, so each run builds a fresh instance: a second prepare
// of the same one appends 250 more control points to its path (randomize never clears it),
// which makes every later build copy a longer array. The module's frame at the same size runs
// in alternation with it; the benchmark's time is the prepare.
void prepare_whole(benchmark::State& state)
{
    bench_scene& scene = reference_scene();
    const int warm_up = scene.first_time("tunnel") ? 120 : 5;
    for (int i = 0; i < warm_up; ++i)
        scene.tunnel().frame(frame_position(i));
    timed_samples prepare, frame;
    prepare.reserve(std::size_t(state.max_iterations));
    frame.reserve(std::size_t(state.max_iterations));
    long long i = 0;
    for (auto _ : state) {
        auto tunnel = std::make_unique<bench_tunnel>(scene.base().handle(), scene.detail().handle(), false);
        double prepare_seconds = 0.0;
        for (int slot = 0; slot < 2; ++slot) {
            if (rotated_slot(i, 0, 2) == slot)
                prepare_seconds = prepare.time([&] {
                    tunnel->module().prepare();
                    glFinish();
                });
            else
                frame.time([&] { scene.tunnel().frame(frame_position(i)); });
        }
        // the module never deletes its list; a fresh instance each run would pile them up
        glDeleteLists(tunnel->module().display_list, 1);
        state.SetIterationTime(prepare_seconds);
        ++i;
    }
    state.counters["prepare_ms"] = prepare.median_ms();
    state.counters["frame_ms"] = frame.median_ms();
    state.counters["prepare_over_frame"] = prepare.median_ms() / frame.median_ms();
}

void prepare_path(benchmark::State& state)
{
    for (auto _ : state) {
        // a fresh instance each time: a path appends its control points at each randomize
        auto module = std::make_unique<qel_module_dorvalen_tunnel>();
        qel_tunnel_parts::sample_path(*module);
        benchmark::DoNotOptimize(module->path_points);
    }
}

// Largest absolute difference between the CPU propagation's axes and the module's.
double axes_difference(const qel_module_dorvalen_tunnel& module, const ring_axes& axes)
{
    double worst = 0.0;
    for (int i = 1; i < frame_rings - 1; ++i) {
        const qel_vec3 pairs[2][2] = {{axes.up[i], module.ring_up[i]}, {axes.side[i], module.ring_side[i]}};
        for (int k = 0; k < 2; ++k) {
            worst = std::max(worst, std::fabs(double(pairs[k][0].x) - pairs[k][1].x));
            worst = std::max(worst, std::fabs(double(pairs[k][0].y) - pairs[k][1].y));
            worst = std::max(worst, std::fabs(double(pairs[k][0].z) - pairs[k][1].z));
        }
    }
    return worst;
}

// The module's propagation through the GL matrix stack, on a copy of the reference tunnel's
// sampled points (so the reference tunnel's own rings stay as prepare left them), and the
// same on the CPU only, in alternation; the benchmark's time is the GL one.
void prepare_frames(benchmark::State& state)
{
    const qel_module_dorvalen_tunnel& reference = reference_scene().tunnel().module();
    auto module = std::make_unique<qel_module_dorvalen_tunnel>();
    std::copy(std::begin(reference.path_points), std::end(reference.path_points), std::begin(module->path_points));
    auto cpu_axes = std::make_unique<ring_axes>();
    const auto gl_frames = [&] {
        qel_tunnel_parts::build_ring_frames(*module);
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    };
    gl_frames();
    propagate_frames_cpu(module->path_points, *cpu_axes);
    timed_samples gl, cpu;
    gl.reserve(std::size_t(state.max_iterations));
    cpu.reserve(std::size_t(state.max_iterations));
    long long i = 0;
    for (auto _ : state) {
        double gl_seconds = 0.0;
        for (int slot = 0; slot < 2; ++slot) {
            if (rotated_slot(i, 0, 2) == slot)
                gl_seconds = gl.time(gl_frames);
            else
                cpu.time([&] { propagate_frames_cpu(module->path_points, *cpu_axes); });
        }
        benchmark::DoNotOptimize(module->ring_up);
        benchmark::DoNotOptimize(cpu_axes.get());
        state.SetIterationTime(gl_seconds);
        ++i;
    }
    state.counters["gl_ms"] = gl.median_ms();
    state.counters["cpu_ms"] = cpu.median_ms();
    state.counters["gl_over_cpu"] = gl.median_ms() / cpu.median_ms();
    // The CPU propagation rounds its rotations and products its own way, and the difference
    // accumulates over the 998 steps.
    state.counters["cpu_axis_difference"] = axes_difference(*module, *cpu_axes);
}

// The module's compile of its display list on a tunnel of its own (it replaces the list each
// time), with the modelview matrix pushed as the propagation leaves it.
void prepare_compile(benchmark::State& state)
{
    bench_scene& scene = reference_scene();
    auto tunnel = std::make_unique<bench_tunnel>(scene.base().handle(), scene.detail().handle());
    for (auto _ : state) {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        qel_tunnel_parts::compile_display_list(tunnel->module());
        glFinish();
    }
    glDeleteLists(tunnel->module().display_list, 1);
}

} // namespace

void register_prepare_benchmarks()
{
    benchmark::RegisterBenchmark("prepare_whole", prepare_whole)->Unit(benchmark::kMillisecond)->UseManualTime();
    benchmark::RegisterBenchmark("prepare_path", prepare_path)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("prepare_frames", prepare_frames)->Unit(benchmark::kMillisecond)->UseManualTime();
    benchmark::RegisterBenchmark("prepare_compile", prepare_compile)->Unit(benchmark::kMillisecond)->UseRealTime();
}
