// SPDX-License-Identifier: MIT
// One host frame of a module, whoever drives it: the frame's starting GL state, a cleared
// colour (black) and depth buffer and the position input set, then the module's frame through
// the session with what the front end draws in its child space. qel_scene draws with it,
// and so does any front end that drives a module session itself, so their pictures are the same.
//
// Thread: the session's, with its GL context current.
// Throws: qel_failure, as the session's frame does.
#pragma once

#include "loading/module_session.h"
#include "qel_param.h"

// Into the bound framebuffer: the starting state, the clear and `position` set to `value`
// (`position` may be null: the module has no position input). The front end then sets any
// other inputs and calls the session's render_frame.
void qel_start_scene_frame(qel_param_float* position, float value);

// Whether the module has a space for children: a render input, as the engine connects
// children to. A module without one gets no child drawn.
bool qel_has_child_space(qel_module_session& session);
