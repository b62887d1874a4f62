// SPDX-License-Identifier: MIT
// The tunnel's own steps, one at a time: what prepare does in parts, and the frame's camera and
// two passes with the tube drawn another way. For benchmarks that time a part of the module or
// compare the display list with other ways of sending the same mesh: each call is the module's
// code, so a change to the module moves the benchmark with it.
//
// Thread: the module's rendering thread, its GL context current. Order: as prepare and
// begin_render take them (sample_path, build_ring_frames, compile_display_list; push_camera,
// draw_tube_passes, pop_camera).
#pragma once

#include "qel_module_dorvalen_tunnel.h"

struct qel_tunnel_parts {
    using tube_draw = qel_module_dorvalen_tunnel::tube_draw;

    // Seeds the generator and samples a new random path into path_points. A path appends its
    // control points at each call: time it on a fresh instance.
    static void sample_path(qel_module_dorvalen_tunnel& m) { m.build_path_samples(); }
    // Fills ring_up and ring_side; leaves the modelview matrix pushed for the compile (pop it
    // when the compile is not next) and the projection matrix the identity.
    static void build_ring_frames(qel_module_dorvalen_tunnel& m) { m.build_ring_frames(); }
    // Replaces the display list; pops the modelview matrix that build_ring_frames pushed.
    static void compile_display_list(qel_module_dorvalen_tunnel& m) { m.compile_display_list(); }

    // The frame's projection and camera at position p (pushed), its two passes with `draw`
    // standing for the display list, and the camera popped again.
    static void push_camera(qel_module_dorvalen_tunnel& m, double p) { m.push_camera(p); }
    static void draw_tube_passes(qel_module_dorvalen_tunnel& m, qel_texture& base, qel_texture& detail,
                                 const tube_draw& draw)
    {
        m.draw_tube_passes(base, detail, draw);
    }
    static void pop_camera() { qel_module_dorvalen_tunnel::pop_camera(); }
};
