// SPDX-License-Identifier: MIT
// Rendered frames on a 128x128 headless context: the textured tube fills the view, the detail
// pass multiplies over the base pass, and the children's origin lands where the camera looks.
#include "gl_texture_fixture.h"
#include "gl/headless_framebuffer.h"
#include "qel_failure.h"
#include "tunnel_rig.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

constexpr int image_size = 128;
constexpr std::uint8_t clear_rgb[3] = {255, 0, 255};   // magenta: in neither texture
// A floor for telling a textured picture from a flat one; the clear colour, where visible, counts
// as one of the colours.
constexpr std::size_t min_distinct_colours = 64;
constexpr float marker_size = 6.0f;
constexpr std::uint8_t marker_rgb[3] = {0, 0, 255};    // no tube texel lacks green
constexpr double centre_tolerance = 1.0;                // pixels

using image = std::vector<std::uint8_t>;

std::uint32_t rgb_at(const image& rgba, std::size_t pixel)
{
    // Packs the pixel as 0xRRGGBB and drops alpha, so the clear colour becomes 0xFF00FF. The index
    // counts pixels, four bytes each.
    return std::uint32_t(rgba[4 * pixel]) << 16 | std::uint32_t(rgba[4 * pixel + 1]) << 8 | rgba[4 * pixel + 2];
}

bool is_rgb(const image& rgba, std::size_t pixel, const std::uint8_t (&rgb)[3])
{
    return rgba[4 * pixel] == rgb[0] && rgba[4 * pixel + 1] == rgb[1] && rgba[4 * pixel + 2] == rgb[2];
}

// The context is made once and shared, while each test gets its own rig and textures. Those
// members are constructed before SetUp runs, when the first test has no context yet, so prepare
// and the texture creation wait until SetUp has made one.
class TunnelPicture : public ::testing::Test {
protected:
    static qel_headless_framebuffer* context;
    tunnel_rig rig;
    gl_texture_pair textures;

    void SetUp() override
    {
        if (context == nullptr) {
            try {
                context = new qel_headless_framebuffer(image_size, image_size);
            } catch (const qel_failure& failure) {
                // FAIL leaves SetUp with context still null, so the test body is skipped and the
                // next test tries again.
                FAIL() << "no headless GL context: " << failure.what();
            }
        }
        ASSERT_TRUE(rig.module().prepare());
        textures.create();
        rig.set_textures(textures.base(), textures.detail());
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that failed part way, and then there may be no textures
        // to destroy.
        if (textures.gradient != 0)
            textures.destroy();
    }

    // One host frame: clear, the module's frame with `children` drawn in its space, read back.
    image render(float position, const std::function<void()>& children = [] {})
    {
        glClearColor(clear_rgb[0] / 255.0f, clear_rgb[1] / 255.0f, clear_rgb[2] / 255.0f, 1.0f);
        glDisable(GL_BLEND);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        rig.set_position(position);
        EXPECT_TRUE(rig.module().begin_render());
        EXPECT_EQ(rig.render_out(), 1) << "frame at position " << position << " not drawn";
        // Children are drawn between render_out and end_render, while the module's transform for
        // them is in force.
        children();
        rig.module().end_render();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "frame at position " << position;
        image rgba;
        // Read only after end_render, so the picture holds the complete frame.
        context->read_pixels(rgba);
        return rgba;
    }
};
qel_headless_framebuffer* TunnelPicture::context = nullptr;

} // namespace

TEST_F(TunnelPicture, TexturedTubeFillsTheViewAtSeveralPositions)
{
    // At position 0 the eye sits at the apex of the cone that closes the tube's first end and
    // sees the tube through it in part of the view; inside the tube it fills the view.
    struct view {
        float position;
        double min_covered_fraction;
    };
    // Of 16384 pixels, 0.05 asks for at least 820 to show the tube and 0.9 for at least 14746.
    for (const view v : {view{0.0f, 0.05}, view{10.25f, 0.9}, view{50.0f, 0.9}}) {
        const float position = v.position;
        const image rgba = render(position);
        const std::size_t pixels = std::size_t(image_size) * image_size;
        std::size_t covered = 0;
        std::set<std::uint32_t> colours;
        for (std::size_t p = 0; p < pixels; ++p) {
            covered += !is_rgb(rgba, p, clear_rgb);
            colours.insert(rgb_at(rgba, p));
        }
        EXPECT_GE(double(covered) / double(pixels), v.min_covered_fraction)
            << "at position " << position << " only " << covered << " of " << pixels << " pixels show the tube";
        EXPECT_GE(colours.size(), min_distinct_colours) << "at position " << position << " the picture is nearly uniform";
    }
}

TEST_F(TunnelPicture, DetailPassMultipliesOverTheBasePass)
{
    const image with_checker = render(10.25f);
    // the same frame with a white detail texture: the multiplication then changes nothing
    gl_texture_pair white;
    white.create();
    // 32 x 32 RGBA texels of 255, which is 1.0 as a factor. They overwrite the checker in place,
    // so the texture keeps its size and settings.
    const std::vector<std::uint8_t> texel(4 * 32 * 32, 255);
    glBindTexture(GL_TEXTURE_2D, white.checker);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, texel.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // Only the detail texture is swapped; base, position and geometry stay the same, so a
    // difference between the images comes from the detail pass.
    rig.set_textures(textures.base(), white.detail());
    const image with_white = render(10.25f);
    white.destroy();

    std::size_t darker = 0, lighter = 0;
    for (std::size_t i = 0; i < with_white.size(); i += 4) {
        for (std::size_t k = 0; k < 3; ++k) {
            // A factor of at most 1 cannot brighten a channel, apart from the one step that
            // rounding may add.
            lighter += with_checker[i + k] > with_white[i + k] + 1;   // one step of rounding
            darker += with_checker[i + k] < with_white[i + k];
        }
    }
    EXPECT_EQ(lighter, 0u) << "the detail pass brightened the base pass";
    // The image holds 65536 bytes, so more than 16384 of its 49152 colour channels, one third,
    // must have darkened.
    EXPECT_GT(darker, with_white.size() / 4) << "the checker detail darkened too few channels";
}

TEST_F(TunnelPicture, ChildOriginLandsAtTheImageCentre)
{
    rig.set_trans_position(0.5f);
    const image rgba = render(10.25f, [] {
        glDisable(GL_BLEND);
        // Without this the tube wall could hide the point. Blending and texturing are off as well,
        // so the marker reaches the image in its exact colour and can be found by equality.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        glPointSize(marker_size);
        glColor3ub(marker_rgb[0], marker_rgb[1], marker_rgb[2]);
        glBegin(GL_POINTS);
        glVertex3f(0.0f, 0.0f, 0.0f);
        glEnd();
        // The depth test and the white colour are put back before end_render runs.
        glEnable(GL_DEPTH_TEST);
        glColor3f(1.0f, 1.0f, 1.0f);
    });
    double sum_x = 0, sum_y = 0;
    std::size_t count = 0;
    for (int y = 0; y < image_size; ++y)
        for (int x = 0; x < image_size; ++x)
            if (is_rgb(rgba, std::size_t(y * image_size + x), marker_rgb)) {
                // Pixel centres lie at half coordinates: a marker on columns 61 to 66 averages
                // 63.5 + 0.5 = 64, exactly half of 128.
                sum_x += x + 0.5;
                sum_y += y + 0.5;
                ++count;
            }
    // Also keeps the averages below from dividing by zero.
    ASSERT_GT(count, 0u) << "the point drawn at the children's origin is not in the picture";
    EXPECT_NEAR(sum_x / double(count), image_size / 2.0, centre_tolerance) << "child origin off centre horizontally";
    EXPECT_NEAR(sum_y / double(count), image_size / 2.0, centre_tolerance) << "child origin off centre vertically";
    // A 6 pixel point covers at most 36 pixels; more would mean that the tube shares the colour
    // and the centre is skewed.
    EXPECT_LE(count, std::size_t(marker_size * marker_size)) << "marker colour also found outside the marker";
}
