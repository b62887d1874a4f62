// SPDX-License-Identifier: MIT
#include "gl/headless_framebuffer.h"

#include "qel_failure.h"

// Must come before the GL headers: glext.h declares functions such as glGenFramebuffers only when
// this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>

qel_headless_framebuffer::qel_headless_framebuffer(int width, int height)
{
    // Leaves the context current on this thread, which every GL call below relies on.
    context_.create();
    // Told apart from an incomplete framebuffer, so that the message says what would work.
    GLint largest = 0;
    // If the query fails, largest stays 0 and the check below refuses every size.
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    if (width < 1 || height < 1 || width > largest || height > largest)
        qel_fail(qel_failure_kind::gl, "a framebuffer of " + std::to_string(width) + "x" + std::to_string(height)
                                           + " cannot be made; this GL draws 1 to " + std::to_string(largest)
                                           + " pixels on a side");
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glGenRenderbuffers(1, &colour_buffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_buffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_buffer_);
    glGenRenderbuffers(1, &depth_buffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_buffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_buffer_);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // Throwing here skips this class's destructor, but the finished member context_ is still
    // destroyed, and the GL objects go with its context.
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%04x", unsigned(status));
        qel_fail(qel_failure_kind::gl, "framebuffer of " + std::to_string(width) + "x" + std::to_string(height)
                                           + " is incomplete (status " + code + ")");
    }
    // A context first made current without a surface has an empty viewport, so nothing would be
    // drawn until this is set.
    glViewport(0, 0, width, height);
    width_ = width;
    height_ = height;
}

// This body runs before context_ is destroyed, so the context still exists here.
qel_headless_framebuffer::~qel_headless_framebuffer()
{
    // Only where the context is current: the objects go with the context otherwise.
    if (framebuffer_ != 0 && context_.is_current()) {
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteRenderbuffers(1, &colour_buffer_);
        glDeleteRenderbuffers(1, &depth_buffer_);
    }
}

// Reads whichever framebuffer is bound for reading; the constructor leaves its own bound, and code
// that binds another must restore it first.
void qel_headless_framebuffer::read_pixels(std::vector<std::uint8_t>& rgba) const
{
    // Widened before multiplying, so a large frame's byte count does not overflow int.
    rgba.resize(std::size_t(width_) * std::size_t(height_) * 4);
    glFinish();
    // At an alignment of 8, a 3-pixel row would take 16 bytes instead of 12 and overrun the
    // buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}
