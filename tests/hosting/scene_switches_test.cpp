// SPDX-License-Identifier: MIT
// What the view's keys switch in the shared scene, on a real headless context: a texture
// switched off leaves a frame that is still drawn, without that texture, and switched on
// again gives back the very same picture; the child can be dropped and brought back.
#include "gl_test_context.h"
#include "scene/module_scene.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr float some_position = 7.25f;   // well inside the tube

std::vector<std::uint8_t> frame(qel_scene& scene)
{
    qel_headless_framebuffer& gl = *shared_gl_context();
    EXPECT_TRUE(scene.draw({gl.width(), gl.height(), qel_fit::bars})) << "the module skipped the frame";
    std::vector<std::uint8_t> rgba;
    gl.read_pixels(rgba);
    return rgba;
}

// Near enough for the cube to fill a good part of the picture; at the module's own 0.5 it
// is a few pixels far down the tube, often behind its bend.
constexpr float near_child = 0.05f;

// The scene as view makes it: the built-in pictures, the child near, at one position; started.
std::unique_ptr<qel_scene> started_scene(qel_child_kind child)
{
    qel_scene_settings s;
    s.plugin_path = QEL_PLUGIN_FILE;
    s.child = child;
    auto scene = std::make_unique<qel_scene>(s);
    scene->set_inputs({
        qel_input_value::builtin_texture("tex0", "", qel_builtin_picture::base),
        qel_input_value::builtin_texture("tex1", "", qel_builtin_picture::detail),
        qel_input_value::number("trans_position", "", near_child, near_child),
        qel_input_value::number("position", "", some_position, some_position),
    });
    scene->start();
    return scene;
}

struct pixel_counts {
    std::size_t white = 0;
    std::size_t black = 0;
    std::size_t other = 0;
};

pixel_counts count(const std::vector<std::uint8_t>& rgba)
{
    pixel_counts counts;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const bool white = rgba[i] == 255 && rgba[i + 1] == 255 && rgba[i + 2] == 255;
        const bool black = rgba[i] == 0 && rgba[i + 1] == 0 && rgba[i + 2] == 0;
        (white ? counts.white : black ? counts.black : counts.other)++;
    }
    return counts;
}

TEST(ViewScene, TexturesSwitchedOffDrawTheTubeUntexturedAndComeBackTheSame)
{
    REQUIRE_GL();
    auto made = started_scene(qel_child_kind::none);
    qel_scene& scene = *made;
    const auto textured = frame(scene);
    const pixel_counts textured_counts = count(textured);
    ASSERT_GT(textured_counts.other, textured.size() / 4 / 2) << "the textured tube is not in colour";

    scene.show_texture("tex0", false);
    const auto without_tex0 = frame(scene);
    EXPECT_NE(without_tex0, textured) << "switching tex0 off changed nothing";
    scene.show_texture("tex1", false);
    const auto untextured = frame(scene);
    // Fixed-function white with neither texture: the base pass is white and the detail pass
    // multiplies it by white, so every pixel of the tube is pure white.
    const pixel_counts untextured_counts = count(untextured);
    EXPECT_EQ(untextured_counts.other, 0u) << "a pixel is neither the white tube nor the black background";
    EXPECT_GT(untextured_counts.white, untextured.size() / 4 / 2) << "the untextured tube is not drawn";

    scene.show_texture("tex0", true);
    const auto without_tex1 = frame(scene);
    EXPECT_NE(without_tex1, textured) << "switching tex1 off changed nothing";
    EXPECT_NE(without_tex1, without_tex0);
    scene.show_texture("tex1", true);
    EXPECT_EQ(frame(scene), textured) << "the textures switched on again do not give the first picture";
}

TEST(ViewScene, ChildCanBeDroppedAndBroughtBack)
{
    REQUIRE_GL();
    auto plain = started_scene(qel_child_kind::none);
    const auto without_child = frame(*plain);

    auto made = started_scene(qel_child_kind::cube);
    qel_scene& scene = *made;
    const auto with_child = frame(scene);
    ASSERT_NE(with_child, without_child) << "the child cube is not in the picture";
    scene.set_child(qel_child_kind::none);
    EXPECT_EQ(frame(scene), without_child);
    scene.set_child(qel_child_kind::cube);
    EXPECT_EQ(frame(scene), with_child);
}

} // namespace
