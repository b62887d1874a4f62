// SPDX-License-Identifier: MIT
// Two distinct 2D textures for the tunnel's passes, made in the current GL context: a colour
// gradient for the base pass and a two-grey checker for the detail pass. Neither holds the
// magenta the picture tests clear to, and neither is black, so the multiplied detail pass
// cannot produce the clear colour.
#pragma once

#include "qel_texture.h"

#include <GL/gl.h>

struct gl_texture_pair {
    GLuint gradient = 0;
    GLuint checker = 0;

    // Uploads both; linear filtering without mipmaps, so both are complete.
    void create();
    void destroy();
    qel_texture base() const { return qel_texture(gradient, GL_TEXTURE_2D); }
    qel_texture detail() const { return qel_texture(checker, GL_TEXTURE_2D); }
};
