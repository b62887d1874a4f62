// SPDX-License-Identifier: MIT
// The tube's strips as the module compiles them, restated from its public ring arrays: 999
// strips of 26 vertices, each vertex (s, t), normal, position.
//
// The peers of the display list (immediate mode, a vertex buffer) and the compile part of
// prepare draw or compile exactly these vertices.
#pragma once

#include "qel_module_dorvalen_tunnel.h"

#include <vector>

struct tube_vertex {
    float s, t;
    float nx, ny, nz;
    float x, y, z;
};

inline constexpr int tube_strips = qel_module_dorvalen_tunnel::ring_count - 1;
inline constexpr int tube_strip_vertices = 26;

// Vertex k of strip i at index i * tube_strip_vertices + k. Allocates.
std::vector<tube_vertex> tube_vertices(const qel_module_dorvalen_tunnel& module);

// Emits the strips with glBegin / glEnd, computing each vertex as the module's compile does.
void emit_tube_strips(const qel_module_dorvalen_tunnel& module);
// Draws precomputed vertices with glBegin / glEnd, one strip at a time.
void draw_tube_immediate(const std::vector<tube_vertex>& vertices);
