// SPDX-License-Identifier: MIT
// The frame propagation of the tunnel's build, restated twice over the module's sampled path
// points: once as the module does it, carried in the GL modelview matrix (glRotatef,
// glTranslatef, read back with glGetFloatv), and once as the same arithmetic on a qel_mat4
// alone, with no GL call. The difference in cost is what the GL matrix stack adds.
#pragma once

#include "qel_vec3.h"

inline constexpr int frame_rings = 1000;

struct ring_axes {
    qel_vec3 up[frame_rings];
    qel_vec3 side[frame_rings];
};

// Needs a current GL context; leaves the modelview matrix and its stack depth as they were
// (the projection matrix becomes the identity, as in the module's build).
void propagate_frames_gl(const qel_vec3 (&points)[frame_rings], ring_axes& out);
void propagate_frames_cpu(const qel_vec3 (&points)[frame_rings], ring_axes& out);
