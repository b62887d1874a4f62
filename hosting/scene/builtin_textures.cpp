// SPDX-License-Identifier: MIT
#include "scene/builtin_textures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int base_size = 256;
constexpr int detail_size = 128;
constexpr double two_pi = 6.283185307179586;

std::uint8_t to_byte(double value)
{
    // The clamp comes first so that the cast cannot leave the byte's range; 0.5 becomes 127.5 and
    // rounds to 128.
    return std::uint8_t(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

// A fixed integer hash, so the grain is the same everywhere and needs no generator state.
double grain(int x, int y)
{
    std::uint32_t h = std::uint32_t(x) * 0x9E3779B1u ^ std::uint32_t(y) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    // The low 16 bits run from 0 to 65535, so the result covers 0 to 1 with both ends included.
    return double(h & 0xFFFF) / 65535.0;
}

} // namespace

qel_rgba_image qel_builtin_base_texture()
{
    qel_rgba_image image(base_size, base_size);
    for (int y = 0; y < base_size; ++y) {
        for (int x = 0; x < base_size; ++x) {
            // Divided by the size, not the size less one: the last column, at 255/256, is one step
            // short of column 0 of the next repeat.
            const double s = double(x) / base_size;
            const double t = double(y) / base_size;
            // Integer frequencies keep every wave periodic across the texture.
            const double a = std::sin(two_pi * (2.0 * s + t));
            const double b = std::sin(two_pi * (3.0 * t - s) + 1.3);
            const double c = std::cos(two_pi * (s + 2.0 * t) + 0.4);
            std::uint8_t* p = image.pixel(x, y);
            // The weights keep red in 0.10 to 1.00, green in 0 to 0.80 and blue in 0.20 to 1.00,
            // so the clamp does not flatten the waves.
            p[0] = to_byte(0.55 + 0.35 * a + 0.10 * c);
            p[1] = to_byte(0.40 + 0.30 * b - 0.10 * a);
            p[2] = to_byte(0.60 + 0.30 * c + 0.10 * b);
            p[3] = 255;
        }
    }
    return image;
}

qel_rgba_image qel_builtin_detail_texture()
{
    qel_rgba_image image(detail_size, detail_size);
    for (int y = 0; y < detail_size; ++y) {
        for (int x = 0; x < detail_size; ++x) {
            // x runs along the tube (one repeat), y around it.
            const double along = double(x) / detail_size;
            const double ring = 0.5 + 0.5 * std::cos(two_pi * along);
            // Every sixteenth row (0, 16, up to 112) is darkened, which gives eight seams around
            // the tube.
            const double seam = (y % (detail_size / 8)) == 0 ? 0.78 : 1.0;
            // The darkest possible value is 0.80 * 0.78 * 0.92, about 0.57, and the brightest is
            // 1.0.
            const double value = (0.80 + 0.20 * ring) * seam * (0.92 + 0.08 * grain(x, y));
            std::uint8_t* p = image.pixel(x, y);
            p[0] = p[1] = p[2] = to_byte(value);
            p[3] = 255;
        }
    }
    return image;
}
