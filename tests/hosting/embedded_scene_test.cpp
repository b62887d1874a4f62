// SPDX-License-Identifier: MIT
// The embedded scene the bridges draw with, in process on the built tunnel: a texture file
// that cannot be read falls back to the input's built-in picture (the front end told once,
// the frame still drawn), the fit decides what the frame's margins show, and the front end's
// labels name its values in the scene's messages.
#include "qel_failure.h"
#include "scene/embedded_scene.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int width = 64;
constexpr int height = 48;

struct fallback {
    std::string input;
    std::string why;
    qel_builtin_picture shown;
};

qel_embedded_scene_settings tunnel_settings(std::vector<fallback>& told)
{
    qel_embedded_scene_settings settings;
    settings.plugin_path = QEL_PLUGIN_FILE;
    settings.width = width;
    settings.height = height;
    settings.position_input = "position";
    settings.position_label = "the flight";
    settings.numbers = {"trans_position"};
    settings.textures = {{"tex0", qel_builtin_picture::base}, {"tex1", qel_builtin_picture::detail}};
    settings.label_of = [](const std::string& name) { return "the value " + name; };
    settings.on_fallback = [&told](const std::string& input, const std::string& why, qel_builtin_picture shown) {
        told.push_back({input, why, shown});
    };
    return settings;
}

// The frame's values: well inside the tube, the child near, the given texture paths.
struct frame_values {
    std::vector<double> numbers{0.05};
    std::vector<std::string> textures{"", ""};
    qel_fit fit = qel_fit::bars;

    qel_embedded_frame frame() const
    {
        qel_embedded_frame f;
        f.position = 7.25;
        f.numbers = numbers;
        f.textures = textures;
        f.fit = fit;
        return f;
    }
};

std::vector<std::uint8_t> drawn(qel_embedded_scene& scene, const frame_values& values)
{
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    EXPECT_TRUE(scene.draw(values.frame(), rgba.data())) << "the module skipped the frame";
    return rgba;
}

bool column_black(const std::vector<std::uint8_t>& rgba, int x)
{
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* pixel = &rgba[(std::size_t(y) * width + std::size_t(x)) * 4];
        if (pixel[0] != 0 || pixel[1] != 0 || pixel[2] != 0)
            return false;
    }
    return true;
}

TEST(EmbeddedScene, AFileThatCannotBeReadShowsTheBuiltInPictureAndIsToldOnce)
{
    std::vector<fallback> told;
    frame_values values;
    qel_embedded_scene scene(tunnel_settings(told), values.frame());
    const std::vector<std::uint8_t> built_in = drawn(scene, values);
    ASSERT_TRUE(told.empty());

    values.textures[1] = "no-such-stripes.png";
    EXPECT_EQ(drawn(scene, values), built_in) << "the fallback is not the input's built-in picture";
    EXPECT_EQ(drawn(scene, values), built_in);
    ASSERT_EQ(told.size(), 1u) << "a path that did not change was read again";
    EXPECT_EQ(told[0].input, "tex1");
    EXPECT_EQ(told[0].why, "no-such-stripes.png: cannot open the texture file: No such file or directory");
    EXPECT_EQ(told[0].shown, qel_builtin_picture::detail);

    values.textures[1] = "";
    EXPECT_EQ(drawn(scene, values), built_in);
    EXPECT_EQ(told.size(), 1u);
}

TEST(EmbeddedScene, TheFitDecidesWhatTheMarginsShow)
{
    std::vector<fallback> told;
    frame_values values;
    qel_embedded_scene scene(tunnel_settings(told), values.frame());
    // Bars: the square picture is 48 wide, centred; 8 columns each side keep the clear's black.
    const std::vector<std::uint8_t> bars = drawn(scene, values);
    EXPECT_TRUE(column_black(bars, 0));
    EXPECT_TRUE(column_black(bars, 7));
    EXPECT_FALSE(column_black(bars, 8)) << "the picture does not start where the bar ends";
    EXPECT_FALSE(column_black(bars, width / 2));
    for (const qel_fit fit : {qel_fit::crop, qel_fit::stretch}) {
        values.fit = fit;
        const std::vector<std::uint8_t> filled = drawn(scene, values);
        EXPECT_FALSE(column_black(filled, 0)) << qel_fit_word(fit) << " left a bar";
        EXPECT_FALSE(column_black(filled, width - 1)) << qel_fit_word(fit) << " left a bar";
    }
    // And back: nothing of the filled frames is left in the margins.
    values.fit = qel_fit::bars;
    EXPECT_EQ(drawn(scene, values), bars);
}

TEST(EmbeddedScene, TheFrontEndsLabelNamesAValueTheModuleLacks)
{
    std::vector<fallback> told;
    qel_embedded_scene_settings settings = tunnel_settings(told);
    settings.numbers = {"speed"};
    frame_values values;
    try {
        qel_embedded_scene scene(settings, values.frame());
        FAIL() << "a scene was made for an input the module lacks";
    } catch (const qel_failure& failure) {
        EXPECT_EQ(failure.kind(), qel_failure_kind::plugin);
        EXPECT_EQ(std::string(failure.what()), std::string(QEL_PLUGIN_FILE)
                                                   + ": module 0 has no float or int input speed (needed for the value speed)");
    }
}

} // namespace
