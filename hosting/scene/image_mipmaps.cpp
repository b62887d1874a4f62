// SPDX-License-Identifier: MIT
#include "scene/image_mipmaps.h"

#include <algorithm>

// Averages the four channels separately, alpha included, without weighting colour by alpha.
qel_rgba_image qel_half_size(const qel_rgba_image& image)
{
    qel_rgba_image half(std::max(1, image.width / 2), std::max(1, image.height / 2));
    for (int y = 0; y < half.height; ++y) {
        // The clamp matters for a side of 1, where both samples are the same pixel. A side of 5
        // gives 2, and its last pixel is not read.
        const int y0 = std::min(2 * y, image.height - 1);
        const int y1 = std::min(2 * y + 1, image.height - 1);
        for (int x = 0; x < half.width; ++x) {
            const int x0 = std::min(2 * x, image.width - 1);
            const int x1 = std::min(2 * x + 1, image.width - 1);
            const std::uint8_t* p[4] = {image.pixel(x0, y0), image.pixel(x1, y0), image.pixel(x0, y1), image.pixel(x1, y1)};
            std::uint8_t* out = half.pixel(x, y);
            // Adding 2 rounds to nearest: 10, 10, 11 and 11 sum to 42, and 44 / 4 is 11.
            for (int c = 0; c < 4; ++c)
                out[c] = std::uint8_t((unsigned(p[0][c]) + p[1][c] + p[2][c] + p[3][c] + 2) / 4);
        }
    }
    return half;
}
