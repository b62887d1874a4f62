// SPDX-License-Identifier: MIT
#include "scene/scene_frame.h"

#include "gl/host_frame_state.h"
#include "loading/param_visit.h"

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

void qel_start_frame_in(const qel_frame_view& frame)
{
    // The clear is bounded by the scissor test, not by the viewport: with the test off it
    // covers the whole frame, the fit's margins included.
    glDisable(GL_SCISSOR_TEST);
    qel_start_scene_frame(nullptr, 0.0f);
    const qel_viewport picture = qel_fit_viewport(frame.width, frame.height, frame.fit);
    glViewport(picture.x, picture.y, picture.width, picture.height);
}

bool qel_has_child_space(qel_module_session& session)
{
    const auto is_render = qel_param_overloads{[](qel_param_render&) { return true; }, [](auto&) { return false; }};
    for (std::uint32_t i = 0; i < session.inputs().params.used_count(); ++i)
        if (qel_visit_param(*session.inputs().params[i], is_render))
            return true;
    return false;
}
