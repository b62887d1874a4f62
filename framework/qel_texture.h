// SPDX-License-Identifier: MIT
// qel_texture: the framework's handle to one OpenGL texture object.
//
// A handle is a small record, not an owner of GL resources: copies share the GL name and the
// transform object, and destroying a handle makes no GL call. Only release() deletes the GL
// texture. Every GL-calling operation runs with the host's GL context current.
//
// Layout (x86-64, not polymorphic): aux_word_1 @0, aux_byte_1 @4, aux_word_2 @8,
// aux_word_3 @12, aux_byte_2 @16, label @24, valid @48, aux_word_4 @52, transform @56,
// texture_info @64 (size_x, size_y, aux_word, gl_name, gl_target), aux_word_5 @84; 88 bytes.
//
// Transform lifetime: the constructor gives each handle a neutral transform of its own whose
// reference count lives beside it (see qel_texture.cpp). Each handle pointing at such a
// transform holds one reference: copies add one, assignment over a handle and destruction drop
// one, and the last one destroys the transform. A transform that the host put in `transform`
// is none of these and is never destroyed here. The member stays a plain pointer. The count
// is atomic: handles sharing a transform may be copied and destroyed on several threads at
// once (one handle itself is still used by one thread at a time).
#pragma once

#include "qel_text.h"
#include "qel_transform.h"

#include <cstdint>

inline constexpr std::uint32_t qel_gl_texture_2d = 0x0DE1;          // GL_TEXTURE_2D, 3553
inline constexpr std::uint32_t qel_gl_texture_rectangle = 0x84F5;   // GL_TEXTURE_RECTANGLE_ARB, 34037

struct qel_texture_info {
    float size_x;              // s factor of a rectangle texture (width in texels)
    float size_y;              // t factor of a rectangle texture (height in texels)
    std::uint32_t aux_word;
    std::uint32_t gl_name;     // 0: no GL texture
    std::uint32_t gl_target;   // 0 after release

    qel_texture_info() = default;
    qel_texture_info(std::uint32_t name, std::uint32_t target) : gl_name(name), gl_target(target) {}
};

class qel_texture {
public:
    std::uint32_t aux_word_1 = 0;
    std::uint8_t aux_byte_1 = 0;
    std::uint32_t aux_word_2 = 0;
    std::uint32_t aux_word_3 = 0;
    std::uint8_t aux_byte_2 = 0;
    qel_text label;
    bool valid;
    std::uint32_t aux_word_4;
    qel_transform_obj* transform;
    qel_texture_info texture_info;
    std::uint32_t aux_word_5;

    qel_texture(std::uint32_t gl_name, std::uint32_t gl_target);
    // The element type of texture parameters' arrays: a handle holding no GL texture.
    qel_texture() : qel_texture(0, 0) {}
    qel_texture(const qel_texture& other);
    qel_texture& operator=(const qel_texture& other);
    // Destroys the label and drops this handle's transform reference; no GL call.
    ~qel_texture();

    // Takes a new GL name (the one held is overwritten, not deleted); target becomes 2D.
    void generate_name();
    // Enables the target and binds the name; false and no GL call when there is no name.
    bool bind();
    // Disables the target when there is a name; the binding is left in place.
    void unbind();
    // Rectangle textures take texel coordinates, truncated toward zero (saturated beyond the
    // range of GLint, 0 for a NaN); other targets get s and t unchanged.
    void emit_tex_coord(float s, float t);
    // Deletes the GL texture, if any; the handle then holds none and is no longer valid.
    void release();
};
