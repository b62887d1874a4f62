// SPDX-License-Identifier: MIT
// The display list against its peers: the same mesh sent in immediate mode every frame, and
// drawn from a vertex buffer. Each is drawn in the module's own two-pass frame (its camera,
// texture matrices, texture generation, depth and blend state, through tunnel_parts.h), so
// that only the way the mesh reaches GL differs between the three.
#define GL_GLEXT_PROTOTYPES 1
#include "bench_registry.h"
#include "bench_scene.h"
#include "gl/host_frame_state.h"
#include "paired_timing.h"
#include "tube_mesh.h"
#include "tunnel_parts.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

namespace {

// One frame of the module's own camera and passes, the tube drawn by `draw`.
template <typename Draw>
void two_pass_frame(bench_scene& scene, float position, const Draw& draw)
{
    qel_module_dorvalen_tunnel& module = scene.tunnel().module();
    qel_texture base = scene.base().handle();
    qel_texture detail = scene.detail().handle();
    const qel_tunnel_parts::tube_draw tube{[](const void* context) { (*static_cast<const Draw*>(context))(); },
                                           &draw};
    qel_start_host_frame_state();
    glClear(GL_DEPTH_BUFFER_BIT);
    qel_tunnel_parts::push_camera(module, position);
    qel_tunnel_parts::draw_tube_passes(module, base, detail, tube);
    qel_tunnel_parts::pop_camera();
    glFinish();
}

// The three in alternation, the order rotating each iteration; the benchmark's time is the
// display list's frame.
void mesh_peers(benchmark::State& state, bench_size size)
{
    bench_scene& scene = bench_scene::of_size(size.width, size.height);
    const qel_module_dorvalen_tunnel& module = scene.tunnel().module();
    const GLuint list = module.display_list;
    const std::vector<qel_tunnel_vertex> vertices = tube_vertices(module);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(qel_tunnel_vertex)), vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    std::vector<GLint> firsts;
    std::vector<GLsizei> counts;
    for (int i = 0; i < tube_strips; ++i) {
        firsts.push_back(i * tube_strip_vertices);
        counts.push_back(tube_strip_vertices);
    }

    const auto draw_list = [list] { glCallList(list); };
    const auto draw_immediate = [&vertices] { draw_tube_immediate(vertices); };
    const auto draw_vbo = [&] {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glInterleavedArrays(GL_T2F_N3F_V3F, sizeof(qel_tunnel_vertex), nullptr);
        glMultiDrawArrays(GL_TRIANGLE_STRIP, firsts.data(), counts.data(), tube_strips);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    };
    const int warm_up = scene.first_time("mesh_peers") ? 120 : 5;
    for (int i = 0; i < warm_up; ++i) {
        two_pass_frame(scene, frame_position(i), draw_list);
        two_pass_frame(scene, frame_position(i), draw_immediate);
        two_pass_frame(scene, frame_position(i), draw_vbo);
    }

    timed_samples listed, immediate, vbo;
    for (timed_samples* samples : {&listed, &immediate, &vbo})
        samples->reserve(std::size_t(state.max_iterations));
    long long i = 0;
    for (auto _ : state) {
        const float position = frame_position(i);
        double list_seconds = 0.0;
        for (int slot = 0; slot < 3; ++slot) {
            if (rotated_slot(i, 0, 3) == slot)
                list_seconds = listed.time([&] { two_pass_frame(scene, position, draw_list); });
            else if (rotated_slot(i, 1, 3) == slot)
                immediate.time([&] { two_pass_frame(scene, position, draw_immediate); });
            else
                vbo.time([&] { two_pass_frame(scene, position, draw_vbo); });
        }
        state.SetIterationTime(list_seconds);
        ++i;
    }
    glDeleteBuffers(1, &buffer);
    state.counters["pixels"] = double(scene.width()) * scene.height();
    state.counters["vertices_per_frame"] = 2.0 * tube_strips * tube_strip_vertices;
    state.counters["list_ms"] = listed.median_ms();
    state.counters["immediate_ms"] = immediate.median_ms();
    state.counters["vbo_ms"] = vbo.median_ms();
    state.counters["immediate_over_list"] = immediate.median_ms() / listed.median_ms();
    state.counters["vbo_over_list"] = vbo.median_ms() / listed.median_ms();
}

} // namespace

void register_mesh_benchmarks(bench_size size)
{
    const std::string name = "mesh_peers/" + std::to_string(size.width) + "x" + std::to_string(size.height);
    // Manual time makes the benchmark report what mesh_peers passes to SetIterationTime, not the
    // whole loop body with all three draws.
    benchmark::RegisterBenchmark(name.c_str(), mesh_peers, size)->Unit(benchmark::kMillisecond)->UseManualTime();
}
