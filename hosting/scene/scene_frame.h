// SPDX-License-Identifier: MIT
// One host frame of a module, whoever drives it: the frame's starting GL state, a cleared
// colour (black) and depth buffer and the position input set, then the module's frame through
// the session with what the front end draws in its child space. qel_scene draws with it,
// and so does any front end that drives a module session itself, so their pictures are the same.
// Where the picture goes in the frame is the frame's view: the module's projection has aspect
// 1, so a frame that is not square shows it as the fit says (gl/centred_square.h).
//
// Thread: the session's, with its GL context current.
// Throws: qel_failure, as the session's frame does.
#pragma once

#include "gl/centred_square.h"
#include "loading/module_session.h"
#include "qel_param.h"

// The bound framebuffer's size and how the module's square picture goes into it.
struct qel_frame_view {
    int width = 0;
    int height = 0;
    qel_fit fit = qel_fit::bars;
};

// Into the bound framebuffer of frame.width x frame.height: the scissor test off, the starting
// state, the whole frame cleared (the margins a fit leaves are black) and the viewport of the
// picture under frame.fit.
void qel_start_frame_in(const qel_frame_view& frame);

// Into the bound framebuffer: the starting state, the clear and `position` set to `value`
// (`position` may be null: the module has no position input). The front end then sets any
// other inputs and calls the session's render_frame.
void qel_start_scene_frame(qel_param_float* position, float value);

// Whether the module has a space for children: a render input, as the engine connects
// children to. A module without one gets no child drawn.
bool qel_has_child_space(qel_module_session& session);
