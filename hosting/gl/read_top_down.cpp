#include "gl/read_top_down.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstddef>

void qel_read_top_down(int width, int height, std::uint8_t* rgba)
{
    if (width <= 0 || height <= 0 || rgba == nullptr)
        return;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    // One read of the whole frame and a swap of rows in place costs far less than a read per
    // row, each of which waits on the driver, and needs no second frame of memory.
    const std::size_t row = std::size_t(width) * 4;
    for (std::size_t top = 0, bottom = std::size_t(height) - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(rgba + top * row, rgba + (top + 1) * row, rgba + bottom * row);
}
