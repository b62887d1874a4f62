// SPDX-License-Identifier: MIT
#include "scene/gl_texture.h"

#include "qel_failure.h"
#include "scene/image_mipmaps.h"

// Must come before the GL headers: glext.h declares its function prototypes only when this is
// defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

qel_gl_texture::qel_gl_texture(const qel_rgba_image& image, const std::string& label)
    : width_(image.width), height_(image.height), label_(label)
{
    // Checked before a texture name is generated: the destructor does not run when a constructor
    // throws, so a name made earlier would be lost.
    GLint max_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    if (image.width > max_side || image.height > max_side)
        qel_fail(qel_failure_kind::gl, label + ": the picture is " + std::to_string(image.width) + "x" + std::to_string(image.height)
                     + "; this GL takes textures of at most " + std::to_string(max_side) + " on a side");
    name_ = qel_new_texture_2d(true, [&] {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     image.pixels.data());
        qel_rgba_image level = image;
        // Goes on until both sides are 1, because the mipmapped filter needs the whole chain; a
        // 256x256 picture gets levels 1 (128x128) to 8 (1x1).
        for (GLint number = 1; level.width > 1 || level.height > 1; ++number) {
            level = qel_half_size(level);
            glTexImage2D(GL_TEXTURE_2D, number, GL_RGBA8, level.width, level.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         level.pixels.data());
        }
    });
}

qel_gl_texture::~qel_gl_texture()
{
    if (name_ != 0) {
        GLuint name = name_;
        glDeleteTextures(1, &name);
    }
}

std::uint32_t qel_new_texture_2d(bool mipmapped, const std::function<void()>& upload)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    GLint previous = 0;
    // Read before the new name is bound, so that the caller's own binding can be put back at the
    // end.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, name);
    upload();
    // The filter has to be set even without mipmaps: GL's default one reads mipmap levels, and a
    // texture with level 0 alone would count as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    return name;
}

qel_texture qel_texture_2d_handle(std::uint32_t gl_name, int width, int height, const std::string& label)
{
    qel_texture texture(gl_name, qel_gl_texture_2d);
    texture.texture_info.size_x = float(width);
    texture.texture_info.size_y = float(height);
    texture.label = label.c_str();
    return texture;
}

qel_texture qel_gl_texture::handle() const
{
    // Passes the member label_, whose text lives as long as this object, because the handle keeps
    // a pointer into it.
    return qel_texture_2d_handle(name_, width_, height_, label_);
}
