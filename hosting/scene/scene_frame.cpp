// SPDX-License-Identifier: MIT
#include "scene/scene_frame.h"

#include "gl/host_frame_state.h"

#include <GL/gl.h>

// Begins a frame by setting the host's GL state before the clear, since glClear obeys the masks
// and scissor in force, and finds child space by scanning the inputs for param_render.
void qel_start_scene_frame(qel_param_float* position, float value)
{
    qel_start_host_frame_state();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (position != nullptr)
        position->set_value(value, 0);
}

bool qel_has_child_space(qel_module_session& session)
{
    for (std::uint32_t i = 0; i < session.inputs().params.used_count(); ++i)
        if (session.inputs().params[i]->type_code == param_render)
            return true;
    return false;
}
