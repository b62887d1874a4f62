// SPDX-License-Identifier: MIT
#include "gl/host_frame_state.h"

#include <GL/gl.h>

void qel_start_host_frame_state()
{
    // Disabling blending leaves its factors unchanged, so they are set separately.
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glMatrixMode(GL_MODELVIEW);
}
