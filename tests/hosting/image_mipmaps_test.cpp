// SPDX-License-Identifier: MIT
// The CPU mipmap step of qel-host's textures: sides halved, each pixel the rounded mean of the
// block it covers, odd edges and one-pixel sides included.
#include "scene/image_mipmaps.h"

#include <gtest/gtest.h>

namespace {

qel_rgba_image numbered(int width, int height)
{
    qel_rgba_image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                image.pixel(x, y)[c] = std::uint8_t(10 * (y * width + x) + c * 3 + 1);
    return image;
}

// (a + b + c + d + 2) / 4 in whole numbers.
int mean(int a, int b, int c, int d)
{
    return (a + b + c + d + 2) / 4;
}

TEST(ImageMipmaps, EachPixelIsTheRoundedMeanOfItsTwoByTwoBlock)
{
    const qel_rgba_image image = numbered(4, 2);
    const qel_rgba_image half = qel_half_size(image);
    ASSERT_EQ(half.width, 2);
    ASSERT_EQ(half.height, 1);
    for (int x = 0; x < 2; ++x)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(int(half.pixel(x, 0)[c]),
                      mean(image.pixel(2 * x, 0)[c], image.pixel(2 * x + 1, 0)[c], image.pixel(2 * x, 1)[c],
                           image.pixel(2 * x + 1, 1)[c]))
                << x << "," << c;
}

struct side_case {
    int width, height, half_width, half_height;
};

void PrintTo(const side_case& s, std::ostream* out)
{
    *out << s.width << "x" << s.height;
}

class ImageMipmapsSides : public testing::TestWithParam<side_case> {};

TEST_P(ImageMipmapsSides, HalveRoundingDownToAtLeastOne)
{
    const side_case s = GetParam();
    const qel_rgba_image image = numbered(s.width, s.height);
    const qel_rgba_image half = qel_half_size(image);
    EXPECT_EQ(half.width, s.half_width);
    EXPECT_EQ(half.height, s.half_height);
    // The first pixel: the block at the origin, a side of one pixel counted twice.
    const int x1 = s.width > 1 ? 1 : 0, y1 = s.height > 1 ? 1 : 0;
    EXPECT_EQ(int(half.pixel(0, 0)[0]), mean(image.pixel(0, 0)[0], image.pixel(x1, 0)[0], image.pixel(0, y1)[0],
                                             image.pixel(x1, y1)[0]));
}

INSTANTIATE_TEST_SUITE_P(Sides, ImageMipmapsSides,
                         testing::Values(side_case{5, 3, 2, 1}, side_case{1, 4, 1, 2}, side_case{4, 1, 2, 1},
                                         side_case{1, 1, 1, 1}, side_case{2, 2, 1, 1}));

} // namespace
