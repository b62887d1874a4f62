// SPDX-License-Identifier: MIT
#include "scene/streamed_texture.h"

#include "qel_failure.h"
#include "scene/gl_texture.h"

#include <GL/gl.h>

// Allocates one RGBA8 texture without data, once its size has passed GL's limit, then overwrites
// its whole picture on each replace() and hands out its name through handle().
qel_streamed_texture::qel_streamed_texture(int width, int height, const std::string& label)
    : width_(width), height_(height), label_(label)
{
    GLint max_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    if (width < 1 || height < 1 || width > max_side || height > max_side)
        qel_fail(qel_failure_kind::gl, label + ": a texture of " + std::to_string(width) + "x" + std::to_string(height)
                     + " cannot be made; this GL takes 1 to " + std::to_string(max_side) + " on a side");
    GLuint name = qel_new_texture_2d(false, [&] {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    });
    name_ = name;
    // A constructor that throws never gets its destructor run, so the texture name has to be
    // deleted here before the failure is raised.
    if (glGetError() == GL_OUT_OF_MEMORY) {
        glDeleteTextures(1, &name);
        qel_fail(qel_failure_kind::gl, label + ": a texture of " + std::to_string(width) + "x" + std::to_string(height)
                     + " does not fit in GL's memory");
    }
}

qel_streamed_texture::~qel_streamed_texture()
{
    GLuint name = name_;
    glDeleteTextures(1, &name);
}

void qel_streamed_texture::replace(const std::uint8_t* rgba)
{
    // The binding found here is put back at the end, so a replace() between other GL work leaves
    // the active unit's 2D texture as it was.
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, name_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
}

qel_texture qel_streamed_texture::handle() const
{
    return qel_texture_2d_handle(name_, width_, height_, label_);
}
