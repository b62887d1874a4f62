// SPDX-License-Identifier: MIT
// The generator bridge (qel_tunnel_gen.so), the source shown to hosts as a filter: it tells a
// host it is a filter, has the source's parameters with the source's defaults, and draws the
// source's frames, pixel for pixel, whatever frames it is given.
#include "frei0r_library.h"
#include "png_picture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr unsigned width = 40, height = 24;

const frei0r_library& source()
{
    static frei0r_library library(QEL_FREI0R_SOURCE);
    return library;
}

const frei0r_library& generator()
{
    static frei0r_library library(QEL_FREI0R_GENERATOR);
    return library;
}

struct scratch {
    fs::path path = fs::temp_directory_path() / ("qel-frei0r-generator-" + std::to_string(getpid()));
    scratch() { fs::create_directories(path); }
    ~scratch() { fs::remove_all(path); }
};

// A parameter's value as the bridge gives it back, written out: a number or the string.
std::string value_text(const frei0r_library& library, f0r_instance_t instance, int index, int type)
{
    if (type == F0R_PARAM_STRING) {
        f0r_param_string text = nullptr;
        library.get_param_value(instance, &text, index);
        return text == nullptr ? std::string("(null)") : std::string(text);
    }
    double value = -7.0;
    library.get_param_value(instance, &value, index);
    return std::to_string(value);
}

// Incoming frames the generator must leave unused: a plain colour and a varied pattern.
frei0r_frame plain_frame(std::uint32_t pixel)
{
    return frei0r_frame(std::size_t(width) * height, pixel);
}

frei0r_frame pattern_frame()
{
    frei0r_frame frame(std::size_t(width) * height);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = 0xff000000u | std::uint32_t(i * 2654435761u >> 8);
    return frame;
}

} // namespace

TEST(Frei0rGenerator, IsTheSourceWithTheSourcesParameters)
{
    ASSERT_TRUE(source().loaded()) << source().error();
    ASSERT_TRUE(generator().loaded()) << generator().error();
    f0r_plugin_info_t source_info{}, info{};
    source().get_plugin_info(&source_info);
    generator().get_plugin_info(&info);
    EXPECT_EQ(source_info.plugin_type, F0R_PLUGIN_TYPE_SOURCE);
    EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
    EXPECT_EQ(info.color_model, source_info.color_model);
    EXPECT_STRNE(info.name, source_info.name);
    ASSERT_EQ(info.num_params, source_info.num_params);

    f0r_instance_t from_source = source().construct(width, height);
    f0r_instance_t from_generator = generator().construct(width, height);
    ASSERT_NE(from_source, nullptr);
    ASSERT_NE(from_generator, nullptr);
    for (int i = 0; i < info.num_params; ++i) {
        f0r_param_info_t expected{}, param{};
        source().get_param_info(&expected, i);
        generator().get_param_info(&param, i);
        ASSERT_NE(param.name, nullptr);
        EXPECT_STREQ(param.name, expected.name);
        EXPECT_EQ(param.type, expected.type) << param.name;
        EXPECT_STREQ(param.explanation, expected.explanation) << param.name;
        EXPECT_EQ(value_text(generator(), from_generator, i, param.type),
                  value_text(source(), from_source, i, expected.type))
            << "the default of " << param.name;
    }
    source().destruct(from_source);
    generator().destruct(from_generator);
}

// Frame for frame the source's, at the defaults and with every parameter changed, the incoming
// frames (none, a colour, a pattern) making no difference.
TEST(Frei0rGenerator, DrawsTheSourcesFramesWhateverItIsGiven)
{
    scratch folder;
    const fs::path green = folder.path / "green.png";
    const fs::path blue = folder.path / "blue.png";
    const std::uint8_t green_colour[4] = {40, 220, 60, 255};
    const std::uint8_t blue_colour[4] = {30, 90, 250, 255};
    ASSERT_TRUE(write_plain_png(green, 8, 8, green_colour));
    ASSERT_TRUE(write_plain_png(blue, 8, 8, blue_colour));

    struct setting {
        const char* name;
        double number;
        std::string text;   // for a string parameter; the number for the others
    };
    struct settings_case {
        const char* what;
        std::vector<setting> settings;
        bool moves;   // the flight shows: plain textures on both make every time one picture
    };
    const settings_case cases[] = {
        {"the defaults", {}, true},
        {"the flight, the cube, the fit and the detail changed",
         {{"speed", -0.07, {}},
          {"start", 0.3, {}},
          {"trans_position", 0.4, {}},
          {"tex1", 0, green.string()},
          {"child", 0.0, {}},
          {"flight", 0, "bounce"},
          {"fit", 0, "bars"}},
         true},
        {"both textures from files", {{"tex0", 0, blue.string()}, {"tex1", 0, green.string()}}, false},
    };
    const frei0r_frame red = plain_frame(0xff0000ffu);
    const frei0r_frame pattern = pattern_frame();
    const frei0r_frame* incoming[] = {nullptr, &red, &pattern};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        f0r_instance_t from_source = source().construct(width, height);
        f0r_instance_t from_generator = generator().construct(width, height);
        ASSERT_NE(from_source, nullptr);
        ASSERT_NE(from_generator, nullptr);
        for (const auto& s : c.settings) {
            for (const auto& [library, instance] : {std::pair{&source(), from_source},
                                                    std::pair{&generator(), from_generator}}) {
                if (s.text.empty())
                    library->set_double(instance, s.name, s.number);
                else
                    library->set_string(instance, s.name, s.text);
            }
        }
        std::vector<frei0r_frame> drawn;
        for (const double time : {0.0, 1.5, 7.25}) {
            const frei0r_frame expected = frei0r_draw(source(), from_source, width, height, time);
            EXPECT_GT(lit_share(expected), 0.3) << "the source at " << time << " s";
            drawn.push_back(expected);
            for (const frei0r_frame* in : incoming) {
                const frei0r_frame got = frei0r_draw(generator(), from_generator, width, height, time, in);
                EXPECT_TRUE(got == expected) << "at " << time << " s, incoming frame "
                                             << (in == nullptr ? "none" : in == &red ? "red" : "a pattern");
            }
        }
        // The flight moves: the frames compared are not one picture.
        if (c.moves) {
            EXPECT_NE(drawn[0], drawn[1]);
        }
        source().destruct(from_source);
        generator().destruct(from_generator);
    }
}
