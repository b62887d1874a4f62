// prepare, whole and in parts, against the same ring-frame arithmetic on the CPU only.
//
// The parts are restated from the module's build (path sampling, frame propagation through
// the GL matrix stack, list compile) so each can be timed alone; the propagation's result is
// checked against the module's own arrays before timing, so the restatement is the same work.
#include "bench_registry.h"
#include "bench_scene.h"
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
// which makes every later build copy a longer array.
void prepare_whole(benchmark::State& state)
{
    bench_scene& scene = reference_scene();
    for (auto _ : state) {
        state.PauseTiming();
        auto tunnel = std::make_unique<bench_tunnel>(scene.base().handle(), scene.detail().handle(), false);
        state.ResumeTiming();
        tunnel->module().prepare();
        glFinish();
        state.PauseTiming();
        // the module never deletes its list; a fresh instance each run would pile them up
        glDeleteLists(tunnel->module().display_list, 1);
        tunnel.reset();
        state.ResumeTiming();
    }
}

void prepare_path(benchmark::State& state)
{
    qel_vec3 points[frame_rings];
    for (auto _ : state) {
        // a fresh path each time: randomize appends
        auto path = std::make_unique<qel_spline_path>();
        qel_random_seed(random_seed);
        path->randomize();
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

template <void (*propagate)(const qel_vec3 (&)[frame_rings], ring_axes&)>
void prepare_frames(benchmark::State& state)
{
    qel_module_dorvalen_tunnel& module = reference_scene().tunnel().module();
    auto axes = std::make_unique<ring_axes>();
    propagate(module.path_points, *axes);
    const double difference = axes_difference(module, *axes);
    for (auto _ : state) {
        propagate(module.path_points, *axes);
        benchmark::DoNotOptimize(axes.get());
    }
    // 0 for the GL restatement (the module's own arithmetic); rounding-sized for the CPU one
    state.counters["max_axis_difference"] = difference;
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
    benchmark::RegisterBenchmark("prepare_whole", prepare_whole)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("prepare_path", prepare_path)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("prepare_frames_gl", prepare_frames<propagate_frames_gl>)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("prepare_frames_cpu", prepare_frames<propagate_frames_cpu>)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("prepare_compile", prepare_compile)->Unit(benchmark::kMillisecond)->UseRealTime();
}
