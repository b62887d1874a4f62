// SPDX-License-Identifier: MIT
// The frame propagation of the tunnel's build as the same arithmetic on a qel_mat4 alone, with
// no GL call: the peer of the module's own propagation, which carries the frame in the GL
// modelview matrix. The difference in cost is what the GL matrix stack adds.
#pragma once

#include "qel_vec3.h"

inline constexpr int frame_rings = 1000;

struct ring_axes {
    qel_vec3 up[frame_rings];
    qel_vec3 side[frame_rings];
};

void propagate_frames_cpu(const qel_vec3 (&points)[frame_rings], ring_axes& out);
