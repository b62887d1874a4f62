// SPDX-License-Identifier: MIT
#include "gl/read_top_down.h"

#include "gl/extension_list.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// From GL_MESA_pack_invert.
constexpr GLenum pack_invert_mesa = 0x8758;

// Rows are swapped through a small buffer on the stack, a piece at a time: memcpy's wide copies,
// where a byte-wise swap costs several times as much.
constexpr std::size_t swap_piece = 16384;

void swap_rows(std::uint8_t* a, std::uint8_t* b, std::size_t bytes)
{
    std::uint8_t spare[swap_piece];
    for (std::size_t at = 0; at < bytes; at += swap_piece) {
        const std::size_t n = std::min(swap_piece, bytes - at);
        std::memcpy(spare, a + at, n);
        std::memcpy(a + at, b + at, n);
        std::memcpy(b + at, spare, n);
    }
}

} // namespace

qel_top_down_reader::qel_top_down_reader(way chosen)
    : driver_turns_(chosen == way::best
                    && qel_has_extension(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)),
                                         "GL_MESA_pack_invert"))
{
}

void qel_top_down_reader::read(int width, int height, std::uint8_t* rgba) const
{
    if (width <= 0 || height <= 0 || rgba == nullptr)
        return;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (driver_turns_) {
        glPixelStorei(pack_invert_mesa, GL_TRUE);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        glPixelStorei(pack_invert_mesa, GL_FALSE);
        return;
    }
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    const std::size_t row = std::size_t(width) * 4;
    for (std::size_t top = 0, bottom = std::size_t(height) - 1; top < bottom; ++top, --bottom)
        swap_rows(rgba + top * row, rgba + bottom * row, row);
}
