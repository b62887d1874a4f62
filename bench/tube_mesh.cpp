// SPDX-License-Identifier: MIT
#include "tube_mesh.h"

#include <GL/gl.h>

#include <cmath>

namespace {

// Builds the tube's surface as one triangle strip between each pair of neighbouring rings.
// strip_vertices does the arithmetic and hands each vertex to a callable, which either stores it
// (tube_vertices) or sends it straight to GL (emit_tube_strips); draw_tube_immediate replays the
// stored ones in the same order.
constexpr int segments_per_ring = 12;
constexpr float ring_radius = 0.15974f;
constexpr double texture_length_divisor = 1000.0;
constexpr double pi = 3.141592653589793;

// Calls `emit` with the 26 vertices of strip i, in strip order.
template <typename Emit>
void strip_vertices(const qel_module_dorvalen_tunnel& module, int i, Emit&& emit)
{
    const float s_here = float(double(i) / texture_length_divisor);
    const float s_next = float(double(i + 1) / texture_length_divisor);
    // The bound is inclusive: 13 steps of two vertices make 26. Step 12 returns to the position of
    // step 0 but with t = 1 instead of 0, so the texture closes without running backwards.
    for (int j = 0; j <= segments_per_ring; ++j) {
        const double theta = double(j) / segments_per_ring * 2.0 * pi;
        const float c = float(std::cos(theta));
        const float s = float(std::sin(theta));
        const float t = float(double(j) / segments_per_ring);
        // The offset from the path point doubles as the normal, so it carries the ring_radius
        // scale and is not unit length. Step 0 points along side, step 3 (90 degrees) along up.
        const qel_vec3 a = module.ring_up[i].scale(s).add(module.ring_side[i].scale(c)).scale(ring_radius);
        const qel_vec3 b = module.ring_up[i + 1].scale(s).add(module.ring_side[i + 1].scale(c)).scale(ring_radius);
        const qel_vec3 va = module.path_points[i].add(a);
        const qel_vec3 vb = module.path_points[i + 1].add(b);
        emit(tube_vertex{s_here, t, a.x, a.y, a.z, va.x, va.y, va.z});
        emit(tube_vertex{s_next, t, b.x, b.y, b.z, vb.x, vb.y, vb.z});
    }
}

void submit(const tube_vertex& v)
{
    glTexCoord2f(v.s, v.t);
    glNormal3fv(&v.nx);
    // glVertex must come last, as it issues the vertex with the texture coordinate and normal
    // current at that moment.
    glVertex3fv(&v.x);
}

} // namespace

std::vector<tube_vertex> tube_vertices(const qel_module_dorvalen_tunnel& module)
{
    std::vector<tube_vertex> vertices;
    vertices.reserve(std::size_t(tube_strips) * tube_strip_vertices);
    for (int i = 0; i < tube_strips; ++i)
        strip_vertices(module, i, [&](const tube_vertex& v) { vertices.push_back(v); });
    return vertices;
}

void emit_tube_strips(const qel_module_dorvalen_tunnel& module)
{
    for (int i = 0; i < tube_strips; ++i) {
        glBegin(GL_TRIANGLE_STRIP);
        strip_vertices(module, i, submit);
        glEnd();
    }
}

void draw_tube_immediate(const std::vector<tube_vertex>& vertices)
{
    for (int i = 0; i < tube_strips; ++i) {
        glBegin(GL_TRIANGLE_STRIP);
        // Relies on the layout tube_vertices produces: strip 2 starts at index 52.
        const tube_vertex* strip = vertices.data() + std::size_t(i) * tube_strip_vertices;
        for (int k = 0; k < tube_strip_vertices; ++k)
            submit(strip[k]);
        glEnd();
    }
}
