// SPDX-License-Identifier: MIT
// A picture uploaded as a mipmapped, repeating GL_TEXTURE_2D, and the qel_texture handle the
// host hands to a module's texture input.
//
// Thread: the GL context current for the object's whole life.
// Owns: the GL texture, deleted when this object goes.
// Throws: qel_failure (gl) when the picture is larger than the context allows.
// Order: destroyed after the module and every parameter holding a copy of the handle.
#pragma once

#include "qel_texture.h"
#include "scene/rgba_image.h"

#include <cstdint>
#include <functional>
#include <string>

// Makes a GL_TEXTURE_2D that repeats, filtered linearly (between mipmap levels when
// `mipmapped`): `upload` fills its levels while it is bound, and the binding that was current
// is restored. Needs a current GL context; the caller owns the name returned.
std::uint32_t qel_new_texture_2d(bool mipmapped, const std::function<void()>& upload);

// The handle a module's texture input takes for a host-owned GL_TEXTURE_2D: valid, its size and
// label filled in. The label's text must outlive the handle.
qel_texture qel_texture_2d_handle(std::uint32_t gl_name, int width, int height, const std::string& label);

class qel_gl_texture {
public:
    // Needs a current GL context. Throws qel_failure when the picture is
    // larger than the context allows; `label` names the source in that message.
    qel_gl_texture(const qel_rgba_image& image, const std::string& label);
    ~qel_gl_texture();

    qel_gl_texture(const qel_gl_texture&) = delete;
    qel_gl_texture& operator=(const qel_gl_texture&) = delete;

    std::uint32_t gl_name() const { return name_; }
    // A handle to the texture: valid, GL_TEXTURE_2D, size and label filled in.
    qel_texture handle() const;

private:
    std::uint32_t name_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::string label_;
};
