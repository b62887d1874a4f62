// SPDX-License-Identifier: MIT
// A texture whose picture is replaced every frame, for front ends that feed a module a moving
// picture (a video frame as one of its textures).
//
// Its size is fixed at creation; replace() uploads a new picture of that size into the same
// GL texture with glTexSubImage2D, so a frame obtains no GL storage. It has no mipmaps: a chain
// would be rebuilt for every frame, and a picture as large as the frames it is drawn into is
// seldom minified much. Filtering is linear, wrapping repeats, as for the host's other textures.
//
// Thread: the GL context current for the object's whole life.
// Owns: the GL texture.
// Throws: qel_failure (gl) when the size is not positive or larger than the context takes.
// Order: destroyed after the module and every parameter holding its handle.
#pragma once

#include "qel_texture.h"

#include <cstdint>
#include <string>

class qel_streamed_texture {
public:
    // Throws qel_failure when the size is not positive or larger than the
    // context takes; `label` names the texture in messages and in its handle.
    qel_streamed_texture(int width, int height, const std::string& label);
    ~qel_streamed_texture();

    qel_streamed_texture(const qel_streamed_texture&) = delete;
    qel_streamed_texture& operator=(const qel_streamed_texture&) = delete;

    // width * height * 4 bytes of RGBA, the first row in memory becoming the texture's row t = 0.
    void replace(const std::uint8_t* rgba);

    std::uint32_t gl_name() const { return name_; }
    qel_texture handle() const;

private:
    std::uint32_t name_ = 0;
    int width_;
    int height_;
    std::string label_;
};
