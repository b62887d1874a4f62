// SPDX-License-Identifier: MIT
// The y4m stream's colour conversion against the BT.601 limited-range formula evaluated here in
// double precision: each sample is the formula's value rounded to a neighbouring level, the 4:2:0
// chroma the formula applied to the mean of each 2x2 block (an odd last column or row paired
// with itself), and rows come out top first from a bottom-up frame.
#include "output/yuv_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct ycbcr {
    double y, cb, cr;
};

ycbcr bt601_limited(double r, double g, double b)
{
    const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
    return {16.0 + 219.0 / 255.0 * luma, 128.0 + 224.0 / 255.0 * (b - luma) / 1.772,
            128.0 + 224.0 / 255.0 * (r - luma) / 1.402};
}

// The conversion's coefficients are fixed point with 16 fractional bits, each within 2^-17 of
// its exact value: over three components of up to 255 that is 3 * 255 * 2^-17, under 0.006 of
// a level. A sample is the nearest level to the exact value, or, within that much of a half,
// either neighbour.
constexpr double coefficient_error = 3 * 255.0 / 131072.0;

void expect_rounded(int got, double exact, const char* what, int x, int y)
{
    EXPECT_LE(std::abs(got - exact), 0.5 + coefficient_error) << what << " at " << x << "," << y << ": exact " << exact;
}

std::vector<std::uint8_t> random_frame(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> rgba(std::size_t(width) * std::size_t(height) * 4);
    for (auto& byte : rgba)
        byte = std::uint8_t(random() & 0xff);
    return rgba;
}

TEST(YuvFrame, PureColoursTakeTheirBt601LimitedRangeLevels)
{
    const struct {
        std::uint8_t rgb[3];
        int y, cb, cr;
    } cases[] = {
        {{0, 0, 0}, 16, 128, 128},     {{255, 255, 255}, 235, 128, 128}, {{255, 0, 0}, 81, 90, 240},
        {{0, 255, 0}, 145, 54, 34},    {{0, 0, 255}, 41, 240, 110},      {{128, 128, 128}, 126, 128, 128},
    };
    for (const auto& c : cases) {
        qel_yuv_planes planes;
        qel_size_yuv_planes(planes, 1, 1, qel_chroma_layout::c444);
        const std::uint8_t pixel[4] = {c.rgb[0], c.rgb[1], c.rgb[2], 7};
        qel_convert_to_yuv(pixel, true, planes);
        EXPECT_EQ(planes.bytes[0], c.y) << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]);
        EXPECT_EQ(planes.bytes[1], c.cb) << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]);
        EXPECT_EQ(planes.bytes[2], c.cr) << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]);
    }
}

TEST(YuvFrame, EverySampleIsTheFormulaRoundedInBothLayoutsAndAnySize)
{
    for (const qel_chroma_layout layout : {qel_chroma_layout::c444, qel_chroma_layout::c420})
        for (const auto& [width, height] : {std::pair{8, 6}, std::pair{7, 5}, std::pair{1, 1}, std::pair{2, 3}}) {
            const std::vector<std::uint8_t> rgba = random_frame(width, height, unsigned(width * 31 + height));
            qel_yuv_planes planes;
            qel_size_yuv_planes(planes, width, height, layout);
            ASSERT_EQ(planes.bytes.size(), planes.frame_bytes());
            qel_convert_to_yuv(rgba.data(), true, planes);
            // Row y of the picture (top first) is row height - 1 - y of the bottom-up frame.
            const auto pixel = [&](int x, int y) {
                x = std::min(x, width - 1);
                y = std::min(y, height - 1);
                return &rgba[(std::size_t(height - 1 - y) * std::size_t(width) + std::size_t(x)) * 4];
            };
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const std::uint8_t* p = pixel(x, y);
                    expect_rounded(planes.bytes[std::size_t(y) * width + x], bt601_limited(p[0], p[1], p[2]).y, "Y'", x,
                                   y);
                }
            const int step = layout == qel_chroma_layout::c444 ? 1 : 2;
            const std::size_t cb_start = planes.luma_bytes();
            const std::size_t cr_start = cb_start + planes.chroma_bytes();
            for (int cy = 0; cy < planes.chroma_height(); ++cy)
                for (int cx = 0; cx < planes.chroma_width(); ++cx) {
                    double r = 0, g = 0, b = 0;
                    for (int dy = 0; dy < step; ++dy)
                        for (int dx = 0; dx < step; ++dx) {
                            const std::uint8_t* p = pixel(cx * step + dx, cy * step + dy);
                            r += p[0];
                            g += p[1];
                            b += p[2];
                        }
                    const double n = double(step * step);
                    const ycbcr exact = bt601_limited(r / n, g / n, b / n);
                    const std::size_t at = std::size_t(cy) * std::size_t(planes.chroma_width()) + std::size_t(cx);
                    expect_rounded(planes.bytes[cb_start + at], exact.cb, "Cb", cx, cy);
                    expect_rounded(planes.bytes[cr_start + at], exact.cr, "Cr", cx, cy);
                }
        }
}

} // namespace
