// SPDX-License-Identifier: MIT
// The display list against its peers: the same mesh sent in immediate mode every frame, and
// drawn from a vertex buffer. Each is drawn in the module's two-pass frame (same camera,
// texture matrices, texture generation, depth and blend state), restated here so that only
// the way the mesh reaches GL differs between the three.
#define GL_GLEXT_PROTOTYPES 1
#include "bench_registry.h"
#include "bench_scene.h"
#include "gl/host_frame_state.h"
#include "paired_timing.h"
#include "tube_mesh.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Registration hands mesh_peers a frame size; it uploads the tube's vertices to a buffer and wraps
// each way of drawing in a lambda. two_pass_frame takes such a lambda, places the camera through
// look_from and calls it twice, once per texture. The peers share one GL context, so each frame
// pops the matrices it pushed and the buffer draw undoes its array state.
constexpr float normal_map_mode = 34065.0f;

// Leaves one matrix pushed on both the projection and modelview stacks for the caller to pop, and
// moves the module's path.
void look_from(qel_module_dorvalen_tunnel& module, float position)
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluPerspective(90.0, 1.0, 0.01, 30.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const double p = position;
    // The eye is evaluated before the path advances and the centre after: position 3 seeks 1.5 for
    // the eye, then looks 0.5 further along.
    module.path.seek(float(p * 0.5));
    const qel_vec3 eye = module.path.evaluate().scale(5.0f);
    module.path.advance(0.5f);
    const qel_vec3 centre = module.path.evaluate().scale(5.0f);
    // positions below 1 would interpolate towards ring 0, which has no frame
    const int k = std::max(1, int(std::floor(p)));
    const float f = float(p - std::floor(p));
    // Position 3.25 gives k = 3 and f = 0.25, so three quarters of ring 3's up and a quarter of
    // ring 4's. Ring k + 1 must exist.
    const qel_vec3 up = module.ring_up[k].scale(1.0f - f).add(module.ring_up[k + 1].scale(f));
    gluLookAt(eye.x, eye.y, eye.z, centre.x, centre.y, centre.z, up.x, up.y, up.z);
}

template <typename Draw>
void two_pass_frame(bench_scene& scene, float position, Draw&& draw)
{
    qel_module_dorvalen_tunnel& module = scene.tunnel().module();
    qel_start_host_frame_state();
    glClear(GL_DEPTH_BUFFER_BIT);
    look_from(module, position);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    // GL applies the later call first: a generated t of 0.25 is shifted to 0.75, then doubled to
    // 1.5.
    glScalef(1.0f, 2.0f, 55.0f);
    glTranslatef(0.5f, 0.5f, 0.0f);
    glTexGenf(GL_S, GL_TEXTURE_GEN_MODE, normal_map_mode);
    glTexGenf(GL_T, GL_TEXTURE_GEN_MODE, normal_map_mode);
    glTexGenf(GL_R, GL_TEXTURE_GEN_MODE, normal_map_mode);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_GEN_R);
    glColor3f(1.0f, 1.0f, 1.0f);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, scene.base().gl_name());
    draw();

    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(160.0f, 1.0f, 1.0f);
    // With generation off, the mesh's own texture coordinates take effect, s multiplied by 160.
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    // The second pass redraws the same depths, which GL_LESS would reject.
    glDepthFunc(GL_LEQUAL);
    glBindTexture(GL_TEXTURE_2D, scene.detail().gl_name());
    glEnable(GL_BLEND);
    // Multiplies the detail into the base: 0.5 over 0.8 leaves 0.4.
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    draw();
    glDisable(GL_TEXTURE_2D);

    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glDepthFunc(GL_LESS);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    // Waits for the rendering, so the timed interval covers more than queueing commands.
    glFinish();
}

// The three in alternation, the order rotating each iteration; the benchmark's time is the
// display list's frame.
void mesh_peers(benchmark::State& state, bench_size size)
{
    bench_scene& scene = bench_scene::of_size(size.width, size.height);
    const qel_module_dorvalen_tunnel& module = scene.tunnel().module();
    const GLuint list = module.display_list;
    const std::vector<tube_vertex> vertices = tube_vertices(module);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(tube_vertex)), vertices.data(), GL_STATIC_DRAW);
    // While a buffer is bound, array pointers are read as offsets into it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    std::vector<GLint> firsts;
    std::vector<GLsizei> counts;
    for (int i = 0; i < tube_strips; ++i) {
        // Strips lie back to back, so strip 2 starts at twice tube_strip_vertices.
        firsts.push_back(i * tube_strip_vertices);
        counts.push_back(tube_strip_vertices);
    }

    const auto draw_list = [list] { glCallList(list); };
    const auto draw_immediate = [&vertices] { draw_tube_immediate(vertices); };
    const auto draw_vbo = [&] {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        // The null pointer means offset 0 in the bound buffer. The format needs tube_vertex to
        // hold texture coordinates, normal and position as floats in that order; the call enables
        // the three arrays switched off below.
        glInterleavedArrays(GL_T2F_N3F_V3F, sizeof(tube_vertex), nullptr);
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
            // In iteration 1 the list gets slot 1, immediate mode slot 2 and the buffer slot 0.
            // The slots are always distinct, so the last branch can only be the buffer's.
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
    // Doubled because each frame draws the mesh twice.
    state.counters["vertices_per_frame"] = 2.0 * tube_strips * tube_strip_vertices;
    state.counters["list_ms"] = listed.median_ms();
    state.counters["immediate_ms"] = immediate.median_ms();
    state.counters["vbo_ms"] = vbo.median_ms();
    // Above 1 means the display list was faster.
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
