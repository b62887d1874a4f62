// SPDX-License-Identifier: MIT
// The module's frame against the fill-rate floor of the same context and size, the two run in
// alternation.
//
// The floor is what the tube must cost at least: every pixel drawn twice, with the tube's two
// textures and their trilinear mipmapped filtering, sampled at a level of detail of about 0.5
// (minified, as on the tube's walls), the second pass depth-tested with GL_LEQUAL and
// multiplied over the first. Each frame ends with glFinish, as the module's does here.
#include "bench_registry.h"
#include "bench_scene.h"
#include "paired_timing.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cmath>
#include <string>

namespace {

// Texels per pixel along each axis for a level of detail of 0.5: 2^0.5.
const double texels_per_pixel = std::sqrt(2.0);

void full_viewport_quad(double s_span, double t_span)
{
    glBegin(GL_QUADS);
    glTexCoord2d(0.0, 0.0);
    glVertex2f(-1.0f, -1.0f);
    glTexCoord2d(s_span, 0.0);
    glVertex2f(1.0f, -1.0f);
    glTexCoord2d(s_span, t_span);
    glVertex2f(1.0f, 1.0f);
    glTexCoord2d(0.0, t_span);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
}

void load_identities()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void floor_frame(bench_scene& scene)
{
    const double w = scene.width() * texels_per_pixel;
    const double h = scene.height() * texels_per_pixel;
    glClear(GL_DEPTH_BUFFER_BIT);
    load_identities();
    glColor3f(1.0f, 1.0f, 1.0f);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, scene.base().gl_name());
    full_viewport_quad(w / scene.base_side(), h / scene.base_side());

    glDepthFunc(GL_LEQUAL);
    glBindTexture(GL_TEXTURE_2D, scene.detail().gl_name());
    glEnable(GL_BLEND);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    full_viewport_quad(w / scene.detail_side(), h / scene.detail_side());
    glDisable(GL_TEXTURE_2D);
    glDepthFunc(GL_LESS);
    glFinish();
}

// The module's frame, with the floor run in alternation with it: the benchmark's time is the
// module's frame; the counters give both medians and their ratio.
void tunnel_frame(benchmark::State& state, bench_size size)
{
    bench_scene& scene = bench_scene::of_size(size.width, size.height);
    // pipeline variants compiled, caches warm
    for (int i = 0, n = scene.first_time("tunnel") ? 120 : 5; i < n; ++i)
        scene.tunnel().frame(frame_position(i));
    for (int i = 0, n = scene.first_time("floor") ? 10 : 2; i < n; ++i)
        floor_frame(scene);
    timed_samples tunnel, floor;
    tunnel.reserve(std::size_t(state.max_iterations));
    floor.reserve(std::size_t(state.max_iterations));
    long long i = 0;
    for (auto _ : state) {
        double tunnel_seconds = 0.0;
        for (int slot = 0; slot < 2; ++slot) {
            if (rotated_slot(i, 0, 2) == slot)
                tunnel_seconds = tunnel.time([&] { scene.tunnel().frame(frame_position(i)); });
            else
                floor.time([&] { floor_frame(scene); });
        }
        state.SetIterationTime(tunnel_seconds);
        ++i;
    }
    state.counters["pixels"] = double(scene.width()) * scene.height();
    state.counters["tunnel_ms"] = tunnel.median_ms();
    state.counters["floor_ms"] = floor.median_ms();
    state.counters["tunnel_over_floor"] = tunnel.median_ms() / floor.median_ms();
    state.counters["tunnel_thread_cpu_ms"] = tunnel.median_thread_cpu_ms();
    state.counters["floor_thread_cpu_ms"] = floor.median_thread_cpu_ms();
    state.counters["drawn"] = *scene.tunnel().module().render_out->current_value();
}

std::string size_name(bench_size size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

} // namespace

void register_frame_benchmarks(bench_size size)
{
    benchmark::RegisterBenchmark(("tunnel_frame/" + size_name(size)).c_str(), tunnel_frame, size)
        ->Unit(benchmark::kMillisecond)->UseManualTime();
}
