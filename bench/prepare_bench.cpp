// SPDX-License-Identifier: MIT
// prepare, whole and in parts, against the same ring-frame arithmetic on the CPU only.
//
// The parts are restated from the module's build (path sampling, frame propagation through
// the GL matrix stack, list compile) so each can be timed alone; the propagation's result is
// compared with the module's own arrays (a counter, 0 for the GL restatement), which shows the
// restatement does the module's work.
#include "bench_registry.h"
#include "bench_scene.h"
#include "paired_timing.h"
#include "qel_random.h"
#include "qel_spline_path.h"
#include "ring_frames.h"
#include "tube_mesh.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr std::uint32_t random_seed = 46;
constexpr float path_step = 0.045f;
constexpr float path_scale = 5.0f;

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
    qel_vec3 points[frame_rings];
    for (auto _ : state) {
        // a fresh path each time: randomize appends
        auto path = std::make_unique<qel_spline_path>();
        qel_random draws(random_seed);
        path->randomize(draws);
        path->seek(0.0f);
        for (int i = 0; i < frame_rings; ++i) {
            points[i] = path->evaluate().scale(path_scale);
            path->advance(path_step);
        }
        benchmark::DoNotOptimize(points);
    }
}

// Largest absolute difference between the restated axes and the module's.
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

// Through the GL matrix stack and on the CPU only, in alternation; the benchmark's time is
// the GL one.
void prepare_frames(benchmark::State& state)
{
    qel_module_dorvalen_tunnel& module = reference_scene().tunnel().module();
    auto gl_axes = std::make_unique<ring_axes>();
    auto cpu_axes = std::make_unique<ring_axes>();
    propagate_frames_gl(module.path_points, *gl_axes);
    propagate_frames_cpu(module.path_points, *cpu_axes);
    timed_samples gl, cpu;
    gl.reserve(std::size_t(state.max_iterations));
    cpu.reserve(std::size_t(state.max_iterations));
    long long i = 0;
    for (auto _ : state) {
        double gl_seconds = 0.0;
        for (int slot = 0; slot < 2; ++slot) {
            if (rotated_slot(i, 0, 2) == slot)
                gl_seconds = gl.time([&] { propagate_frames_gl(module.path_points, *gl_axes); });
            else
                cpu.time([&] { propagate_frames_cpu(module.path_points, *cpu_axes); });
        }
        benchmark::DoNotOptimize(gl_axes.get());
        benchmark::DoNotOptimize(cpu_axes.get());
        state.SetIterationTime(gl_seconds);
        ++i;
    }
    state.counters["gl_ms"] = gl.median_ms();
    state.counters["cpu_ms"] = cpu.median_ms();
    state.counters["gl_over_cpu"] = gl.median_ms() / cpu.median_ms();
    // 0: the GL restatement is the module's own arithmetic. The CPU one rounds its rotations
    // and products its own way, and the difference accumulates over the 998 steps.
    state.counters["gl_axis_difference"] = axes_difference(module, *gl_axes);
    state.counters["cpu_axis_difference"] = axes_difference(module, *cpu_axes);
}

void prepare_compile(benchmark::State& state)
{
    qel_module_dorvalen_tunnel& module = reference_scene().tunnel().module();
    const GLuint list = glGenLists(1);
    for (auto _ : state) {
        glNewList(list, GL_COMPILE);
        emit_tube_strips(module);
        glEndList();
        glFinish();
    }
    glDeleteLists(list, 1);
}

} // namespace

void register_prepare_benchmarks()
{
    benchmark::RegisterBenchmark("prepare_whole", prepare_whole)->Unit(benchmark::kMillisecond)->UseManualTime();
    benchmark::RegisterBenchmark("prepare_path", prepare_path)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("prepare_frames", prepare_frames)->Unit(benchmark::kMillisecond)->UseManualTime();
    benchmark::RegisterBenchmark("prepare_compile", prepare_compile)->Unit(benchmark::kMillisecond)->UseRealTime();
}
