#include "gl/frame_targets.h"

#include "host_failure.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>

qel_frame_targets::qel_frame_targets(int width, int height, int count)
    : width_(width), height_(height),
      framebuffers_(std::size_t(count > 0 ? count : 1)), renderbuffers_(framebuffers_.size() + 1)
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    if (width > largest || height > largest)
        fail_runtime("frames of " + std::to_string(width) + "x" + std::to_string(height)
                     + " are too large for this GL, which draws at most " + std::to_string(largest) + " on a side");
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    previous_ = GLuint(previous);
    glGenFramebuffers(GLsizei(framebuffers_.size()), framebuffers_.data());
    glGenRenderbuffers(GLsizei(renderbuffers_.size()), renderbuffers_.data());
    const GLuint depth = renderbuffers_.back();
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    for (std::size_t i = 0; i < framebuffers_.size(); ++i) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[i]);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[i]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers_[i]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        const bool out_of_memory = glGetError() == GL_OUT_OF_MEMORY;
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (out_of_memory || status != GL_FRAMEBUFFER_COMPLETE) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%04x", unsigned(status));
            glBindFramebuffer(GL_FRAMEBUFFER, previous_);
            glDeleteFramebuffers(GLsizei(framebuffers_.size()), framebuffers_.data());
            glDeleteRenderbuffers(GLsizei(renderbuffers_.size()), renderbuffers_.data());
            fail_runtime("a framebuffer of " + std::to_string(width) + "x" + std::to_string(height)
                         + (out_of_memory ? std::string(" does not fit in GL's memory")
                                          : " is incomplete (status " + std::string(code) + ")"));
        }
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, previous_);
}

qel_frame_targets::~qel_frame_targets()
{
    glBindFramebuffer(GL_FRAMEBUFFER, previous_);
    glDeleteFramebuffers(GLsizei(framebuffers_.size()), framebuffers_.data());
    glDeleteRenderbuffers(GLsizei(renderbuffers_.size()), renderbuffers_.data());
}

std::uint32_t qel_frame_targets::target(std::int64_t index) const
{
    return framebuffers_[std::size_t(index % std::int64_t(framebuffers_.size()))];
}

void qel_frame_targets::draw_into(std::int64_t index)
{
    glBindFramebuffer(GL_FRAMEBUFFER, target(index));
    glViewport(0, 0, width_, height_);
}

void qel_frame_targets::read_from(std::int64_t index)
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target(index));
}
