// SPDX-License-Identifier: MIT
// Hosts call the module in orders and with inputs the normal life of a module never shows.
// Every sequence here must leave the process sound, the three matrix stacks as deep as they
// were and no GL error pending; the fixture checks the last two after each test.
#include "gl/gl_balance.h"
#include "gl_test_context.h"
#include "hosted_tunnel.h"

#include "qel_texture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

constexpr float ordinary_position = 10.0f;
constexpr int texture_size = 2;

// A small RGBA texture with contents, so both passes have something to sample.
GLuint make_gl_texture()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Four texels of four bytes each, 2 * 2 * 4 = 16 values: red, green, blue and white, all
    // opaque.
    const unsigned char texels[texture_size * texture_size * 4] = {
        255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture_size, texture_size, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // The default minifying filter wants mipmaps; with only level 0 uploaded the texture would be
    // incomplete and could not be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

// Fixture that owns two textures and records the matrix stack depths before the module is touched.
// Tests obtain a module from tunnel() and run frames through frame(). A test's local tunnel is
// destroyed before TearDown, so the final checks also cover what destroy_module does to the GL
// state.
class HostileHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_GL();
        std::string error;
        plugin_ = load_tunnel_plugin(error);
        ASSERT_NE(plugin_, nullptr) << "cannot load " QEL_PLUGIN_FILE ": " << error;
        base_texture_ = make_gl_texture();
        detail_texture_ = make_gl_texture();
        // Starting from an empty error queue lets any error found later be blamed on the sequence
        // under test.
        ASSERT_EQ(qel_drain_gl_errors(), "") << "GL errors before the test began";
        glMatrixMode(GL_MODELVIEW);
        start_ = qel_gl_stack_depths::read();
        // Set last, so it stays false when an assertion above ends SetUp early.
        ready_ = true;
    }

    void TearDown() override
    {
        // Without a completed SetUp there is no recorded depth to compare with, and the GL calls
        // below might have no context.
        if (!ready_)
            return;
        EXPECT_EQ(qel_gl_stack_depths::read().text(), start_.text()) << "matrix stacks not where the test found them";
        EXPECT_EQ(qel_drain_gl_errors(), "") << "GL errors left by the sequence";
        glDeleteTextures(1, &base_texture_);
        glDeleteTextures(1, &detail_texture_);
        // Clears anything the deletions raised, which would otherwise fail the next test's check
        // in SetUp.
        qel_drain_gl_errors();
    }

    // Created, described, parameters made; prepared and given textures when asked.
    std::unique_ptr<hosted_tunnel> tunnel(bool prepared = true, bool textured = true)
    {
        auto made = std::make_unique<hosted_tunnel>(*plugin_);
        made->declare();
        // Inputs are set after this, so in the default order prepare runs before any texture or
        // position is given.
        if (prepared)
            made->module().prepare();
        if (textured) {
            made->set_texture("tex0", qel_texture(base_texture_, GL_TEXTURE_2D));
            made->set_texture("tex1", qel_texture(detail_texture_, GL_TEXTURE_2D));
        }
        made->set_float("position", ordinary_position);
        return made;
    }

    // What a drawn frame should show between begin_render and end_render: each of the three stacks
    // exactly one deeper than at the start.
    qel_gl_stack_depths pushed_once() const
    {
        return {start_.modelview + 1, start_.projection + 1, start_.texture + 1};
    }

    // One whole frame, checking the depths inside it and after it.
    void frame(hosted_tunnel& t, int expected_render_out, const std::string& what)
    {
        t.module().begin_render();
        // An expected render_out of 1 stands for a drawn frame with its matrices pushed; with 0
        // the stacks must not have moved at all.
        const bool drawn = expected_render_out == 1;
        EXPECT_EQ(t.render_out(), expected_render_out) << what << ": render_out";
        EXPECT_EQ(qel_gl_stack_depths::read().text(), (drawn ? pushed_once() : start_).text())
            << what << ": matrix stacks between begin_render and end_render";
        // Called for a skipped frame too, as a host would; it must then pop nothing, which the
        // next check confirms.
        t.module().end_render();
        EXPECT_EQ(qel_gl_stack_depths::read().text(), start_.text()) << what << ": matrix stacks after end_render";
        EXPECT_EQ(qel_drain_gl_errors(), "") << what << ": GL errors";
    }

    const tunnel_plugin* plugin_ = nullptr;
    GLuint base_texture_ = 0;
    GLuint detail_texture_ = 0;
    // Depths read at the end of SetUp, the reference for every stack comparison.
    qel_gl_stack_depths start_;
    bool ready_ = false;
};

// Tries a stray end_render in two states, on a module that has had no frame and on one whose frame
// is already closed. The good frame between them shows that the first stray call did no lasting
// harm.
TEST_F(HostileHost, EndRenderWithoutBeginRenderPopsNothing)
{
    auto t = tunnel();
    t->module().end_render();
    EXPECT_EQ(qel_gl_stack_depths::read().text(), start_.text()) << "end_render on a fresh module popped the host's matrices";
    frame(*t, 1, "a frame after a stray end_render");
    t->module().end_render();
    EXPECT_EQ(qel_gl_stack_depths::read().text(), start_.text()) << "a second end_render after a frame popped the host's matrices";
    EXPECT_EQ(qel_drain_gl_errors(), "") << "stray end_render calls raised GL errors";
}

// A single end_render has to undo both calls, so the second begin_render may draw again but must
// not push again.
TEST_F(HostileHost, TwoBeginRenderInARowPushOnce)
{
    auto t = tunnel();
    t->module().begin_render();
    t->module().begin_render();
    EXPECT_EQ(qel_gl_stack_depths::read().text(), pushed_once().text()) << "a second begin_render stacked a second set of matrices";
    EXPECT_EQ(t->render_out(), 1) << "the second begin_render did not draw";
    t->module().end_render();
    EXPECT_EQ(qel_gl_stack_depths::read().text(), start_.text()) << "end_render after two begin_render left matrices pushed";
    frame(*t, 1, "a frame after two begin_render");
}

// Display list names in use in the context, among the first few hundred (names are handed out
// from the lowest free one up).
int display_lists_in_use()
{
    int count = 0;
    // Only names 1 to 256 are looked at, so the callers compare counts before and after instead of
    // relying on an absolute number.
    for (GLuint name = 1; name <= 256; ++name)
        count += glIsList(name) ? 1 : 0;
    return count;
}

TEST_F(HostileHost, PrepareTwiceKeepsOneDisplayListAndDraws)
{
    const int lists_before = display_lists_in_use();
    auto t = tunnel();
    ASSERT_EQ(display_lists_in_use(), lists_before + 1) << "prepare did not build exactly one display list";
    ASSERT_TRUE(t->module().prepare()) << "a second prepare reported failure";
    // Still one more than before: the second prepare must either reuse the first list or delete it
    // when building another.
    EXPECT_EQ(display_lists_in_use(), lists_before + 1) << "a second prepare left the first display list behind in the host's context";
    frame(*t, 1, "a frame after prepare twice");
}

TEST_F(HostileHost, BeginRenderBeforePrepareSkipsTheFrame)
{
    auto t = tunnel(/*prepared=*/false);
    // Textures and position are already set here, so the missing prepare is the one thing that can
    // hold the frame back. The same values must still serve once prepare has run.
    frame(*t, 0, "a frame before prepare");
    t->module().prepare();
    frame(*t, 1, "the first frame after a late prepare");
}

TEST_F(HostileHost, DescribeAndCreateParametersTwice)
{
    auto t = tunnel(/*prepared=*/false, /*textured=*/false);
    // tunnel() has already declared everything once, so these two calls are the second round.
    t->module().describe(t->descriptor());
    t->module().create_parameters(t->inputs(), t->outputs());
    // Built from the stored length; a describe that appended instead of replacing would show the
    // text twice.
    const std::string summary(t->descriptor().summary.chars.storage, t->descriptor().summary.chars.used);
    EXPECT_EQ(summary, "renders a tunnel") << "describe twice left something other than the summary";
    EXPECT_EQ(t->inputs().params.used_count(), 10u) << "each create_parameters adds its five inputs";
    EXPECT_EQ(t->outputs().params.used_count(), 2u) << "each create_parameters adds its output";

    // The module now reads the second set; textures on it must make it draw.
    t->module().prepare();
    // Setting goes by the newest parameter of a name, so this reaches tex0 of the second set, not
    // the first.
    t->set_texture("tex0", qel_texture(base_texture_, GL_TEXTURE_2D));
    t->set_texture("tex1", qel_texture(detail_texture_, GL_TEXTURE_2D));
    frame(*t, 1, "a frame after create_parameters twice");
    // Index 0 is the output from the first round, while render_out() inside frame() reads the last
    // one. A drawn frame must therefore leave this one at 0.
    auto* first_render_out = static_cast<qel_param_render*>(t->outputs().params.storage[0]);
    EXPECT_EQ(*first_render_out->current_value(), 0) << "the module wrote to the render output it created first";
}

TEST_F(HostileHost, DestroyModuleOnAModuleNeverPrepared)
{
    // Covers a module that was given no textures and one that holds them, neither of them
    // prepared.
    for (const bool textured : {false, true}) {
        auto t = tunnel(/*prepared=*/false, textured);
        t.reset();   // destroy_module, then the host deletes the parameters
        EXPECT_EQ(qel_gl_stack_depths::read().text(), start_.text()) << "destroying an unprepared module moved the matrix stacks";
        EXPECT_EQ(qel_drain_gl_errors(), "") << "destroying an unprepared module raised GL errors";
    }
    auto next = tunnel();
    frame(*next, 1, "a frame of a module created after an unprepared one was destroyed");
}

// ---- texture inputs ----

enum class texture_fault { not_valid, no_gl_name, deleted_name };

// One faulty texture on one input, the other input keeping its good texture. render_out is the
// value expected from both frames: 0 when the frame must be skipped, 1 when it must still draw.
struct texture_case {
    const char* name;
    const char* input;   // tex0 or tex1
    texture_fault fault;
    int render_out;
};

// Printed in the test's name: the case's name, not the bytes of its pointers.
void PrintTo(const texture_case& c, std::ostream* out)
{
    *out << c.name;
}

class HostileTextures : public HostileHost, public ::testing::WithParamInterface<texture_case> {};

TEST_P(HostileTextures, FrameIsSound)
{
    const texture_case& c = GetParam();
    auto t = tunnel();
    // Stays 0 except in the deleted_name case, which is how the cleanup at the end knows whether
    // there is a name to delete.
    GLuint deleted = 0;
    // Already the no_gl_name fault, so that case below has nothing to change.
    qel_texture handle(0, GL_TEXTURE_2D);
    switch (c.fault) {
    case texture_fault::not_valid:
        // A real texture, so that the cleared flag is the only thing wrong with it.
        handle = qel_texture(base_texture_, GL_TEXTURE_2D);
        handle.valid = false;
        break;
    case texture_fault::no_gl_name:
        break;
    case texture_fault::deleted_name:
        // Creating and then deleting a texture yields a name that was once real but no longer has
        // an object behind it.
        deleted = make_gl_texture();
        glDeleteTextures(1, &deleted);
        handle = qel_texture(deleted, GL_TEXTURE_2D);
        break;
    }
    t->set_texture(c.input, handle);
    frame(*t, c.render_out, c.name);
    // A second frame with the same fault shows whether the first left state behind that only the
    // next one trips over.
    frame(*t, c.render_out, std::string(c.name) + ", second frame");
    // Binding a deleted name may bring it back as a new object; it is ours to delete.
    if (deleted != 0)
        glDeleteTextures(1, &deleted);
}

// Only the cleared valid flag is expected to stop the frame. A zero or deleted name still counts
// as drawn, since GL accepts binding either.
const texture_case texture_cases[] = {
    {"tex0_not_valid", "tex0", texture_fault::not_valid, 0},
    {"tex1_not_valid", "tex1", texture_fault::not_valid, 0},
    {"tex0_without_gl_name", "tex0", texture_fault::no_gl_name, 1},
    {"tex1_without_gl_name", "tex1", texture_fault::no_gl_name, 1},
    {"tex0_naming_a_deleted_texture", "tex0", texture_fault::deleted_name, 1},
    {"tex1_naming_a_deleted_texture", "tex1", texture_fault::deleted_name, 1},
};

// The case name becomes part of the test name, where GoogleTest allows only letters, digits and
// underscores; names must also be unique.
INSTANTIATE_TEST_SUITE_P(Each, HostileTextures, ::testing::ValuesIn(texture_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- position inputs ----

struct position_case {
    const char* name;
    float value;
};

void PrintTo(const position_case& c, std::ostream* out)
{
    *out << c.name;
}

// Each parameter pairs the name of a float input with a value to put in it; the other float input
// keeps what it had.
class HostilePositions : public HostileHost,
                          public ::testing::WithParamInterface<std::tuple<std::string, position_case>> {};

TEST_P(HostilePositions, FrameIsSoundAndTheNextOrdinaryFrameDraws)
{
    const auto& [input, c] = GetParam();
    const std::string what = input + " = " + c.name;
    auto t = tunnel();
    t->set_float(input.c_str(), c.value);
    // Only finite values may draw: both NaNs and both infinities expect 0, while extremes such as
    // the largest float still expect 1.
    frame(*t, std::isfinite(c.value) ? 1 : 0, what);
    // Both inputs are reset because either may hold the hostile value. The same module is kept, so
    // a bad value carried over into its internal state would spoil the next frame.
    t->set_float("position", ordinary_position);
    t->set_float("trans_position", 0.5f);
    frame(*t, 1, "an ordinary frame after " + what);
}

constexpr float infinity = std::numeric_limits<float>::infinity();
const position_case position_cases[] = {
    {"nan", std::numeric_limits<float>::quiet_NaN()},
    {"negative_nan", -std::numeric_limits<float>::quiet_NaN()},
    {"infinity", infinity},
    {"minus_infinity", -infinity},
    {"lowest_float", std::numeric_limits<float>::lowest()},
    {"minus_1e30", -1e30f},
    {"minus_5", -5.0f},
    {"minus_zero", -0.0f},
    {"998_999", 998.999f},
    {"999", 999.0f},
    {"1e9", 1e9f},
    {"1e30", 1e30f},
    {"largest_float", std::numeric_limits<float>::max()},
};

// Two inputs times thirteen values gives 26 tests.
INSTANTIATE_TEST_SUITE_P(Each, HostilePositions,
                         ::testing::Combine(::testing::Values(std::string("position"), std::string("trans_position")),
                                            ::testing::ValuesIn(position_cases)),
                         [](const auto& info) {
                             // Gives names such as position_nan or trans_position_998_999, which
                             // is why the table spells signs and decimal points in words and
                             // underscores.
                             return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
                         });

} // namespace
