// SPDX-License-Identifier: MIT
// The tube's strips as the module compiles them (tunnel_strips.h), gathered into one array for
// the display list's peers: immediate mode and a vertex buffer draw exactly these vertices.
#pragma once

#include "qel_module_dorvalen_tunnel.h"
#include "tunnel_strips.h"

#include <vector>

inline constexpr int tube_strips = qel_module_dorvalen_tunnel::ring_count - 1;
inline constexpr int tube_strip_vertices = qel_tunnel_strip_vertices;

// Vertex k of strip i at index i * tube_strip_vertices + k. Allocates.
std::vector<qel_tunnel_vertex> tube_vertices(const qel_module_dorvalen_tunnel& module);

// Draws precomputed vertices with glBegin / glEnd, one strip at a time.
void draw_tube_immediate(const std::vector<qel_tunnel_vertex>& vertices);
