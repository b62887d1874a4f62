// SPDX-License-Identifier: MIT
// The tube's strips: strip i joins ring i to ring i + 1 with 13 vertex pairs around, the last
// at the first's angle plus a turn. The display list is compiled from exactly these vertices;
// benchmarks that send the same mesh another way (immediate mode, a vertex buffer) take them
// from here, so a change to the mesh moves them too.
//
// Thread: any; reads the ring arrays only. Order: after the ring frames are built.
#pragma once

#include "qel_vec3.h"

#include <cmath>

inline constexpr int qel_tunnel_segments_per_ring = 12;
inline constexpr int qel_tunnel_strip_vertices = 2 * (qel_tunnel_segments_per_ring + 1);

struct qel_tunnel_vertex {
    float s, t;          // texture coordinates
    qel_vec3 normal;     // the offset from the centre line, not scaled to unit length
    qel_vec3 position;
};

// Calls emit(const qel_tunnel_vertex&) for the vertices of strip i in strip order, ring i's
// vertex first in each pair. i runs from 0 to ring count - 2.
template <typename Emit>
void qel_tunnel_strip(const qel_vec3* path_points, const qel_vec3* ring_up, const qel_vec3* ring_side,
                      int i, Emit&& emit)
{
    constexpr float ring_radius = 0.15974f;
    constexpr double texture_length_divisor = 1000.0;
    constexpr double pi = 3.141592653589793;
    const float s_here = float(double(i) / texture_length_divisor);
    const float s_next = float(double(i + 1) / texture_length_divisor);
    for (int j = 0; j <= qel_tunnel_segments_per_ring; ++j) {
        const double theta = double(j) / qel_tunnel_segments_per_ring * 2.0 * pi;
        const float c = float(std::cos(theta));
        const float s = float(std::sin(theta));
        const float t = float(double(j) / qel_tunnel_segments_per_ring);
        const qel_vec3 a = ring_up[i].scale(s).add(ring_side[i].scale(c)).scale(ring_radius);
        const qel_vec3 b = ring_up[i + 1].scale(s).add(ring_side[i + 1].scale(c)).scale(ring_radius);
        emit(qel_tunnel_vertex{s_here, t, a, path_points[i].add(a)});
        emit(qel_tunnel_vertex{s_next, t, b, path_points[i + 1].add(b)});
    }
}
