// SPDX-License-Identifier: MIT
#include "gl/frame_targets.h"

#include "qel_failure.h"

// Gives frames drawn in turn a framebuffer each, chosen by frame index modulo their number, with
// one depth renderbuffer shared by them all. renderbuffers_ holds the colour names at the same
// indices as their framebuffers and the depth name last; a colour name of 0 marks one that
// draw_into() still has to make and attach. make_renderbuffers() is separate from the framebuffers
// because contexts of a share group share renderbuffers but not framebuffers. The framebuffer
// bound at construction is kept in previous_ and bound again at the end.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

std::string frame_size_text(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

} // namespace

std::vector<std::uint32_t> qel_frame_targets::make_renderbuffers(int width, int height, int count)
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    if (width > largest || height > largest)
        qel_fail(qel_failure_kind::gl, "frames of " + frame_size_text(width, height) + " are too large for this GL, which draws at most "
                     + std::to_string(largest) + " on a side");
    // One name more than the colour buffers, for the depth buffer: a count of 3 gives 4 names, a
    // count of 0 or less gives 2.
    std::vector<std::uint32_t> renderbuffers(std::size_t(count > 0 ? count : 1) + 1);
    GLint previous = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
    glGenRenderbuffers(GLsizei(renderbuffers.size()), renderbuffers.data());
    for (std::size_t i = 0; i < renderbuffers.size(); ++i) {
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[i]);
        const bool depth = i + 1 == renderbuffers.size();
        glRenderbufferStorage(GL_RENDERBUFFER, depth ? GL_DEPTH_COMPONENT24 : GL_RGBA8, width, height);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, GLuint(previous));
    if (glGetError() == GL_OUT_OF_MEMORY) {
        glDeleteRenderbuffers(GLsizei(renderbuffers.size()), renderbuffers.data());
        qel_fail(qel_failure_kind::gl, "a framebuffer of " + frame_size_text(width, height) + " does not fit in GL's memory");
    }
    // Made for another context of the share group too: it may attach them once they are sent.
    glFlush();
    return renderbuffers;
}

qel_frame_targets::qel_frame_targets(int width, int height, int count)
    : qel_frame_targets(width, height, make_renderbuffers(width, height, count))
{
}

// Takes over the renderbuffers given, colours first and depth last. The list must not be empty, as
// size() - 1 would wrap round. With 2 names and a count of 3 there are 3 framebuffers, and the
// list is padded to 4 entries: the colour given, two zeros, the depth.
qel_frame_targets::qel_frame_targets(int width, int height, std::vector<std::uint32_t> renderbuffers, int count)
    : width_(width), height_(height),
      framebuffers_(std::max(renderbuffers.size() - 1, std::size_t(count > 0 ? count : 0))),
      renderbuffers_(std::move(renderbuffers))
{
    // The colour renderbuffers not given are made on first use: 0 until then.
    renderbuffers_.insert(renderbuffers_.end() - 1, framebuffers_.size() + 1 - renderbuffers_.size(), 0);
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    previous_ = GLuint(previous);
    glGenFramebuffers(GLsizei(framebuffers_.size()), framebuffers_.data());
    try {
        for (std::size_t i = 0; i < framebuffers_.size(); ++i)
            if (renderbuffers_[i] != 0)
                attach(i);
    } catch (...) {
        // No destructor runs for a constructor that throws.
        glDeleteFramebuffers(GLsizei(framebuffers_.size()), framebuffers_.data());
        // Deletes the renderbuffers passed in as well; GL ignores the names that are still 0.
        glDeleteRenderbuffers(GLsizei(renderbuffers_.size()), renderbuffers_.data());
        throw;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, previous_);
}

// On success framebuffer i stays bound, so the caller binds what it needs next; on failure
// previous_ is bound again before the throw.
void qel_frame_targets::attach(std::size_t i) const
{
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[i]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers_[i]);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffers_.back());
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE)
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, previous_);
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", unsigned(status));
    qel_fail(qel_failure_kind::gl, "a framebuffer of " + frame_size_text(width_, height_) + " is incomplete (status "
                 + std::string(code) + ")");
}

void qel_frame_targets::make_colour_renderbuffer(std::size_t i)
{
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    // Stored before the steps that can throw, so that the destructor deletes it whatever happens
    // below.
    renderbuffers_[i] = name;
    GLint previous = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
    // Storage GL could not obtain leaves the renderbuffer empty; asked instead of
    // glGetError(), which would also take an error the module left for its host to see.
    GLint made_width = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &made_width);
    glBindRenderbuffer(GL_RENDERBUFFER, GLuint(previous));
    if (made_width != width_)
        qel_fail(qel_failure_kind::gl, "a framebuffer of " + frame_size_text(width_, height_) + " does not fit in GL's memory");
    attach(i);
}

qel_frame_targets::~qel_frame_targets()
{
    // Comes before the deletion, since deleting the bound framebuffer would make GL fall back to
    // framebuffer 0 instead.
    glBindFramebuffer(GL_FRAMEBUFFER, previous_);
    glDeleteFramebuffers(GLsizei(framebuffers_.size()), framebuffers_.data());
    glDeleteRenderbuffers(GLsizei(renderbuffers_.size()), renderbuffers_.data());
}

// With 3 framebuffers, frames 0 to 4 get slots 0, 1, 2, 0, 1. The index must not be negative: the
// remainder would be too, and turn into a huge slot number.
std::size_t qel_frame_targets::slot(std::int64_t index) const
{
    return std::size_t(index % std::int64_t(framebuffers_.size()));
}

void qel_frame_targets::draw_into(std::int64_t index)
{
    const std::size_t i = slot(index);
    if (renderbuffers_[i] == 0)
        make_colour_renderbuffer(i);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[i]);
    glViewport(0, 0, width_, height_);
}

void qel_frame_targets::read_from(std::int64_t index)
{
    // Moves the read binding alone, so drawing still goes where draw_into() pointed it. The frame
    // can be read until a later one is drawn into its slot: with 3 framebuffers, frame 0 until
    // frame 3.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers_[slot(index)]);
}
