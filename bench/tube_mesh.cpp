// SPDX-License-Identifier: MIT
#include "tube_mesh.h"

#include <GL/gl.h>

// The vertex buffer reads the array as GL_T2F_N3F_V3F.
static_assert(sizeof(qel_tunnel_vertex) == 8 * sizeof(float));

// Runs the module's strip generator once for each strip, in order, and appends what it emits.
// draw_tube_immediate finds strip i by offset alone, so a strip must emit exactly
// tube_strip_vertices vertices or the later ones would shift.
std::vector<qel_tunnel_vertex> tube_vertices(const qel_module_dorvalen_tunnel& module)
{
    std::vector<qel_tunnel_vertex> vertices;
    vertices.reserve(std::size_t(tube_strips) * tube_strip_vertices);
    for (int i = 0; i < tube_strips; ++i)
        qel_tunnel_strip(module.path_points, module.ring_up, module.ring_side, i,
                         [&](const qel_tunnel_vertex& v) { vertices.push_back(v); });
    return vertices;
}

void draw_tube_immediate(const std::vector<qel_tunnel_vertex>& vertices)
{
    for (int i = 0; i < tube_strips; ++i) {
        glBegin(GL_TRIANGLE_STRIP);
        const qel_tunnel_vertex* strip = vertices.data() + std::size_t(i) * tube_strip_vertices;
        for (int k = 0; k < tube_strip_vertices; ++k) {
            glTexCoord2f(strip[k].s, strip[k].t);
            glNormal3fv(&strip[k].normal.x);
            // glVertex3fv emits the vertex with the current texture coordinate and normal, so it
            // comes last.
            glVertex3fv(&strip[k].position.x);
        }
        glEnd();
    }
}
