// SPDX-License-Identifier: MIT
// A bridge made with qel_add_frei0r_bridge for a module that is not the tunnel: the example
// quad (examples/quad_module), which has a position input and no render input. Its bridge
// speaks of that module: no child switch, texts that name its input and nothing of the tunnel.
// The same module's bridge made with CHILD says, when an instance is made, that the switch
// can draw nothing.
#include "frei0r_library.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr unsigned side = 48;

// The bridges find render.example.quad through the search path, as a user's would.
const frei0r_library& quad(const char* path)
{
    setenv("QEL_PLUGIN_PATH", QEL_QUAD_PLUGIN_DIR, 1);
    static frei0r_library plain(QEL_FREI0R_QUAD);
    static frei0r_library with_child(QEL_FREI0R_QUAD_CHILD);
    return std::string(path) == QEL_FREI0R_QUAD ? plain : with_child;
}

std::vector<std::string> param_names(const frei0r_library& library)
{
    f0r_plugin_info_t info{};
    library.get_plugin_info(&info);
    std::vector<std::string> names;
    for (int i = 0; i < info.num_params; ++i) {
        f0r_param_info_t param{};
        library.get_param_info(&param, i);
        names.push_back(param.name);
    }
    return names;
}

} // namespace

TEST(Frei0rForeignModule, OffersNoChildSwitchAndSpeaksOfTheModulesInput)
{
    const frei0r_library& library = quad(QEL_FREI0R_QUAD);
    ASSERT_TRUE(library.loaded()) << library.error();
    EXPECT_EQ(param_names(library), (std::vector<std::string>{"speed", "start", "fit"}));
    f0r_plugin_info_t info{};
    library.get_plugin_info(&info);
    for (int i = 0; i < info.num_params; ++i) {
        f0r_param_info_t param{};
        library.get_param_info(&param, i);
        const std::string text = param.explanation;
        if (i < 2) {
            EXPECT_NE(text.find("position"), std::string::npos) << param.name << " names not the input: " << text;
        }
        for (const char* tunnel_word : {"tube", "tunnel", "cube", "child"})
            EXPECT_EQ(text.find(tunnel_word), std::string::npos) << param.name << " speaks of a " << tunnel_word
                                                                 << ": " << text;
    }
    f0r_param_info_t speed{};
    library.get_param_info(&speed, 0);
    EXPECT_STREQ(speed.explanation, "How fast position changes: 0 is 0, 1 is 32 position units a second, below 0 backwards");
}

// Drawn, the square slides with time: the bridge drives the module's position.
TEST(Frei0rForeignModule, DrawsTheModuleMovingWithTime)
{
    const frei0r_library& library = quad(QEL_FREI0R_QUAD);
    ASSERT_TRUE(library.loaded()) << library.error();
    f0r_instance_t instance = library.construct(side, side);
    ASSERT_NE(instance, nullptr);
    const frei0r_frame first = frei0r_draw(library, instance, side, side, 0.0);
    const frei0r_frame later = frei0r_draw(library, instance, side, side, 0.5);
    library.destruct(instance);
    // The square is a sixteenth of the picture, on black.
    EXPECT_GT(lit_share(first), 0.03);
    EXPECT_LT(lit_share(first), 0.15);
    EXPECT_NE(first, later);
}

TEST(Frei0rForeignModule, ChildSwitchForAModuleWithoutRenderInputIsNamedAsDrawingNothing)
{
    const frei0r_library& library = quad(QEL_FREI0R_QUAD_CHILD);
    ASSERT_TRUE(library.loaded()) << library.error();
    EXPECT_EQ(param_names(library), (std::vector<std::string>{"speed", "start", "child", "fit"}));
    std::string said;
    {
        captured_stderr captured;
        f0r_instance_t instance = library.construct(side, side);
        ASSERT_NE(instance, nullptr);
        library.destruct(instance);
        said = captured.text();
    }
    EXPECT_NE(said.find("qel_quad_child: the module of render.example.quad has no render input, so the parameter "
                        "child draws nothing"),
              std::string::npos)
        << said;
}
