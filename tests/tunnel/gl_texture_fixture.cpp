// SPDX-License-Identifier: MIT
#include "gl_texture_fixture.h"

#include <cstdint>
#include <vector>

namespace {

// Makes two small square textures, a colour gradient and a grey checkerboard, by computing their
// texels in memory and passing both through one upload helper. create() and destroy() need a
// current GL context, and the pair holds the texture names between the two calls.
constexpr int texture_size = 32;
constexpr int checker_cell = 4;
constexpr std::uint8_t checker_light = 230;
constexpr std::uint8_t checker_dark = 120;

GLuint upload(const std::vector<std::uint8_t>& rgba)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // The default minifying filter expects mipmaps; with only level 0 uploaded, the texture would
    // be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture_size, texture_size, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

} // namespace

void gl_texture_pair::create()
{
    std::vector<std::uint8_t> gradient_texels, checker_texels;
    for (int y = 0; y < texture_size; ++y) {
        for (int x = 0; x < texture_size; ++x) {
            // green stays high so no texel is magenta or black
            const std::uint8_t g[4] = {std::uint8_t(40 + 6 * x), std::uint8_t(200 - 2 * y), std::uint8_t(60 + 5 * y), 255};
            // At x = y = 31 the formulas give 226, 138 and 215, so no channel overflows its byte.
            gradient_texels.insert(gradient_texels.end(), g, g + 4);
            // Cells are 4 texels wide: (5, 0) gives 1 + 0, odd and dark; (5, 4) gives 1 + 1, even
            // and light.
            const bool light = ((x / checker_cell) + (y / checker_cell)) % 2 == 0;
            const std::uint8_t v = light ? checker_light : checker_dark;
            const std::uint8_t c[4] = {v, v, v, 255};
            checker_texels.insert(checker_texels.end(), c, c + 4);
        }
    }
    gradient = upload(gradient_texels);
    checker = upload(checker_texels);
}

void gl_texture_pair::destroy()
{
    const GLuint names[2] = {gradient, checker};
    glDeleteTextures(2, names);
    // glDeleteTextures ignores the name 0, so a repeated destroy() does nothing.
    gradient = checker = 0;
}
