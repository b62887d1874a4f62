// SPDX-License-Identifier: MIT
// The built-in child: a small cube with one colour a face, drawn at the origin of the space a
// module sets up for its children (the tunnel: trans_position ahead of the camera).
//
// It draws in the current modelview space without changing any matrix, sets the state it
// needs itself (no texturing, no blending, depth test on) and restores every piece of state
// it touched, so the module's end_render finds things as begin_render left them.
//
// Thread: the thread whose GL context is current, inside the module's frame.
#pragma once

void qel_draw_child_cube();
