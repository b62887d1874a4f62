// SPDX-License-Identifier: MIT
#include "check/tests/frame_sizes.h"

// Reads GL's draw framebuffer and viewport into a value and binds both again later; the macro must
// precede the GL headers for them to declare glBindFramebuffer.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

qel_bound_target qel_bound_target::current()
{
    qel_bound_target target;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target.framebuffer);
    glGetIntegerv(GL_VIEWPORT, target.viewport);
    return target;
}

void qel_bound_target::bind() const
{
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}
