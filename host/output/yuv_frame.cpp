// SPDX-License-Identifier: MIT
#include "output/yuv_frame.h"

namespace {

// Fixed point with 16 fractional bits: each coefficient within 2^-17 of its exact value, so a
// result is within 0.006 of a level of the BT.601 formula before rounding to the nearest.
constexpr int fraction_bits = 16;
// The three weights sum to 1, so a grey pixel has Y equal to its R, G and B, and both colour
// differences come to nothing.
constexpr double kr = 0.299;
constexpr double kb = 0.114;
constexpr double kg = 1.0 - kr - kb;
constexpr double luma_scale = 219.0 / 255.0;
constexpr double chroma_scale = 224.0 / 255.0;

// Half a unit is added away from zero because the cast cuts towards zero; negative coefficients
// are thus rounded to the nearest too. For example, y_r is 16828.87 before rounding and becomes
// 16829.
constexpr std::int32_t fixed(double value)
{
    const double scaled = value * double(1 << fraction_bits);
    return std::int32_t(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
}

// Y' = 16 + 219/255 (kr R + kg G + kb B)
constexpr std::int32_t y_r = fixed(luma_scale * kr);
constexpr std::int32_t y_g = fixed(luma_scale * kg);
constexpr std::int32_t y_b = fixed(luma_scale * kb);
// Cb = 128 + 224/255 (B - Y) / (2 (1 - kb)),  Cr = 128 + 224/255 (R - Y) / (2 (1 - kr))
constexpr std::int32_t cb_r = fixed(-chroma_scale * kr / (2 * (1 - kb)));
// Rounded, the three Cb coefficients are -9714, -19071 and 28784, a sum of -1, not 0. For grey
// that is at most 255 units of 65536, which the half in chroma_offset absorbs, so Cb stays 128.
constexpr std::int32_t cb_g = fixed(-chroma_scale * kg / (2 * (1 - kb)));
constexpr std::int32_t cb_b = fixed(chroma_scale * 0.5);
constexpr std::int32_t cr_r = fixed(chroma_scale * 0.5);
constexpr std::int32_t cr_g = fixed(-chroma_scale * kg / (2 * (1 - kr)));
constexpr std::int32_t cr_b = fixed(-chroma_scale * kb / (2 * (1 - kr)));

// Each offset also holds half a level, which turns the cut of the right shift into rounding to the
// nearest.
constexpr std::int32_t luma_offset = (16 << fraction_bits) + (1 << (fraction_bits - 1));
constexpr std::int32_t chroma_offset = (128 << fraction_bits) + (1 << (fraction_bits - 1));

inline std::uint8_t luma(std::int32_t r, std::int32_t g, std::int32_t b)
{
    // No clamp is needed: the coefficients sum to 56284, so white gives 255 * 56284 + 1081344 =
    // 15433764, which shifts down to 235, and black gives 16.
    return std::uint8_t((y_r * r + y_g * g + y_b * b + luma_offset) >> fraction_bits);
}

// From the components summed over 2^shift pixels (shift 2 for a 2x2 block, 0 for one pixel):
// the mean is taken in the same rounding step as the conversion.
inline std::uint8_t blue_difference(std::int32_t r, std::int32_t g, std::int32_t b, int shift)
{
    // The sums are 2^shift times larger, so the offset grows with them before the longer shift
    // divides both. Pure blue gives 240 and pure yellow 16, so this needs no clamp either, and
    // four summed pixels stay far below the 32-bit limit.
    return std::uint8_t((cb_r * r + cb_g * g + cb_b * b + (chroma_offset << shift)) >> (fraction_bits + shift));
}

inline std::uint8_t red_difference(std::int32_t r, std::int32_t g, std::int32_t b, int shift)
{
    return std::uint8_t((cr_r * r + cr_g * g + cr_b * b + (chroma_offset << shift)) >> (fraction_bits + shift));
}

} // namespace

void qel_size_yuv_planes(qel_yuv_planes& planes, int width, int height, qel_chroma_layout layout)
{
    planes.width = width;
    planes.height = height;
    planes.layout = layout;
    // Comes last because frame_bytes() reads the three fields set above.
    planes.bytes.resize(planes.frame_bytes());
}

void qel_convert_to_yuv(const std::uint8_t* rgba, bool bottom_up, qel_yuv_planes& planes)
{
    const int width = planes.width;
    const int height = planes.height;
    const std::size_t stride = std::size_t(width) * 4;
    // Turns a picture row, counted from the top, into its place in the input: with bottom_up and a
    // height of 4, row 0 is read from input row 3.
    const auto row = [&](int y) { return rgba + std::size_t(bottom_up ? height - 1 - y : y) * stride; };
    std::uint8_t* const y_plane = planes.bytes.data();
    // The planes lie back to back with no padding. A 5x3 picture in 4:2:0 has 15 luma bytes and
    // 3x2 = 6 for each chroma plane, so Cb starts at 15, Cr at 21, and the frame is 27 bytes.
    std::uint8_t* const cb_plane = y_plane + planes.luma_bytes();
    std::uint8_t* const cr_plane = cb_plane + planes.chroma_bytes();

    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = row(y);
        std::uint8_t* out = y_plane + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x, in += 4)
            out[x] = luma(in[0], in[1], in[2]);
    }

    const int chroma_width = planes.chroma_width();
    if (planes.layout == qel_chroma_layout::c444) {
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* in = row(y);
            std::uint8_t* cb = cb_plane + std::size_t(y) * std::size_t(chroma_width);
            std::uint8_t* cr = cr_plane + std::size_t(y) * std::size_t(chroma_width);
            for (int x = 0; x < width; ++x, in += 4) {
                cb[x] = blue_difference(in[0], in[1], in[2], 0);
                cr[x] = red_difference(in[0], in[1], in[2], 0);
            }
        }
        return;
    }
    for (int cy = 0; cy < planes.chroma_height(); ++cy) {
        const std::uint8_t* top = row(2 * cy);
        // With a height of 3, cy = 1 takes row 2 twice; row 3 would lie outside the input.
        const std::uint8_t* bottom = row(2 * cy + 1 < height ? 2 * cy + 1 : 2 * cy);
        std::uint8_t* cb = cb_plane + std::size_t(cy) * std::size_t(chroma_width);
        std::uint8_t* cr = cr_plane + std::size_t(cy) * std::size_t(chroma_width);
        for (int cx = 0; cx < chroma_width; ++cx) {
            const std::size_t left = std::size_t(2 * cx) * 4;
            // The same at the right edge: with a width of 5, cx = 2 has left and right both at
            // byte 16, so the block still sums four samples and the shift of 2 stays right.
            const std::size_t right = std::size_t(2 * cx + 1 < width ? 2 * cx + 1 : 2 * cx) * 4;
            const std::int32_t r = top[left] + top[right] + bottom[left] + bottom[right];
            const std::int32_t g = top[left + 1] + top[right + 1] + bottom[left + 1] + bottom[right + 1];
            const std::int32_t b = top[left + 2] + top[right + 2] + bottom[left + 2] + bottom[right + 2];
            cb[cx] = blue_difference(r, g, b, 2);
            cr[cx] = red_difference(r, g, b, 2);
        }
    }
}
