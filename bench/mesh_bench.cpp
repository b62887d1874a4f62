// The display list against its peers: the same mesh sent in immediate mode every frame, and
// drawn from a vertex buffer. Each is drawn in the module's two-pass frame (same camera,
// texture matrices, texture generation, depth and blend state), restated here so that only
// the way the mesh reaches GL differs between the three.
#define GL_GLEXT_PROTOTYPES 1
#include "bench_registry.h"
#include "bench_scene.h"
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

constexpr float normal_map_mode = 34065.0f;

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
    module.path.seek(float(p * 0.5));
    const qel_vec3 eye = module.path.evaluate().scale(5.0f);
    module.path.advance(0.5f);
    const qel_vec3 centre = module.path.evaluate().scale(5.0f);
    // positions below 1 would interpolate towards ring 0, which has no frame
    const int k = std::max(1, int(std::floor(p)));
    const float f = float(p - std::floor(p));
    const qel_vec3 up = module.ring_up[k].scale(1.0f - f).add(module.ring_up[k + 1].scale(f));
    gluLookAt(eye.x, eye.y, eye.z, centre.x, centre.y, centre.z, up.x, up.y, up.z);
}

template <typename Draw>
void two_pass_frame(bench_scene& scene, float position, Draw&& draw)
{
    qel_module_dorvalen_tunnel& module = scene.tunnel().module();
    reset_host_state();
    glClear(GL_DEPTH_BUFFER_BIT);
    look_from(module, position);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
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
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glDepthFunc(GL_LEQUAL);
    glBindTexture(GL_TEXTURE_2D, scene.detail().gl_name());
    glEnable(GL_BLEND);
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
    glFinish();
}

template <typename Draw>
void run_frames(benchmark::State& state, bench_scene& scene, const char* kind, Draw&& draw)
{
    const int warm_up = scene.first_time(kind) ? 120 : 5;
    for (int i = 0; i < warm_up; ++i)
        two_pass_frame(scene, frame_position(i), draw);
    long long i = 0;
    for (auto _ : state)
        two_pass_frame(scene, frame_position(i++), draw);
    state.counters["pixels"] = double(scene.width()) * scene.height();
    state.counters["vertices_per_frame"] = 2.0 * tube_strips * tube_strip_vertices;
}

void mesh_list(benchmark::State& state, bench_size size)
{
    bench_scene& scene = bench_scene::of_size(size.width, size.height);
    const GLuint list = scene.tunnel().module().display_list;
    run_frames(state, scene, "mesh_list", [list] { glCallList(list); });
}

void mesh_immediate(benchmark::State& state, bench_size size)
{
    bench_scene& scene = bench_scene::of_size(size.width, size.height);
    const std::vector<tube_vertex> vertices = tube_vertices(scene.tunnel().module());
    run_frames(state, scene, "mesh_immediate", [&vertices] { draw_tube_immediate(vertices); });
}

void mesh_vbo(benchmark::State& state, bench_size size)
{
    bench_scene& scene = bench_scene::of_size(size.width, size.height);
    const std::vector<tube_vertex> vertices = tube_vertices(scene.tunnel().module());
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(tube_vertex)), vertices.data(), GL_STATIC_DRAW);
    std::vector<GLint> firsts;
    std::vector<GLsizei> counts;
    for (int i = 0; i < tube_strips; ++i) {
        firsts.push_back(i * tube_strip_vertices);
        counts.push_back(tube_strip_vertices);
    }
    glInterleavedArrays(GL_T2F_N3F_V3F, sizeof(tube_vertex), nullptr);
    run_frames(state, scene, "mesh_vbo", [&] { glMultiDrawArrays(GL_TRIANGLE_STRIP, firsts.data(), counts.data(), tube_strips); });
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
}

} // namespace

void register_mesh_benchmarks(bench_size size)
{
    const std::string suffix = "/" + std::to_string(size.width) + "x" + std::to_string(size.height);
    benchmark::RegisterBenchmark(("mesh_list" + suffix).c_str(), mesh_list, size)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("mesh_immediate" + suffix).c_str(), mesh_immediate, size)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark(("mesh_vbo" + suffix).c_str(), mesh_vbo, size)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
}
