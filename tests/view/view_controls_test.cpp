// SPDX-License-Identifier: MIT
// The keys of qel-host view, the flight past the tube's end, the title and where
// each fit puts the picture, without a window.
#include "gl/centred_square.h"
#include "view/view_controls.h"
#include "view/view_window.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Tests the logic behind the view command, mostly with tables of inputs and expected results. A
// state goes into the controls, key presses and elapsed time change it, and the state read back is
// compared with the expected one. Free functions for wrapping the position, building the title,
// placing the picture and translating GLFW keys are called directly. Each test builds its own
// state, so their order does not matter.
struct key_case {
    const char* what;
    std::vector<qel_view_key> keys;
    qel_view_state expected;
};

qel_view_state start_state()
{
    qel_view_state state;
    state.start = 10.0f;
    state.flown = 2.0;
    state.position = 12.0f;
    state.trans_position = 0.5f;
    return state;
}

// The state comes in by value, so the change is made to a copy. A plain function pointer accepts
// only lambdas that capture nothing.
qel_view_state with(qel_view_state state, void (*change)(qel_view_state&))
{
    change(state);
    return state;
}

void expect_same(const qel_view_state& got, const qel_view_state& want, const char* what)
{
    EXPECT_EQ(got.position, want.position) << what << ": position";
    EXPECT_EQ(got.flown, want.flown) << what << ": flown";
    EXPECT_EQ(got.speed, want.speed) << what << ": speed";
    EXPECT_EQ(got.paused, want.paused) << what << ": paused";
    EXPECT_EQ(got.trans_position, want.trans_position) << what << ": trans_position";
    EXPECT_EQ(got.tex0_shown, want.tex0_shown) << what << ": tex0 shown";
    EXPECT_EQ(got.tex1_shown, want.tex1_shown) << what << ": tex1 shown";
    EXPECT_EQ(got.child_shown, want.child_shown) << what << ": child shown";
    EXPECT_EQ(got.quit, want.quit) << what << ": quit";
}

TEST(ViewControls, EachKeyChangesItsOwnPartOfTheState)
{
    using k = qel_view_key;
    const float start_speed = start_state().speed;
    const key_case cases[] = {
        {"up", {k::faster}, with(start_state(), [](qel_view_state& s) { s.speed += qel_view_speed_step; })},
        {"down", {k::slower}, with(start_state(), [](qel_view_state& s) { s.speed -= qel_view_speed_step; })},
        {"space", {k::pause}, with(start_state(), [](qel_view_state& s) { s.paused = true; })},
        {"space twice", {k::pause, k::pause}, start_state()},
        {"right", {k::trans_ahead}, with(start_state(), [](qel_view_state& s) { s.trans_position = 0.6f; })},
        {"left", {k::trans_back}, with(start_state(), [](qel_view_state& s) { s.trans_position = 0.4f; })},
        {"1", {k::toggle_tex0}, with(start_state(), [](qel_view_state& s) { s.tex0_shown = false; })},
        {"2", {k::toggle_tex1}, with(start_state(), [](qel_view_state& s) { s.tex1_shown = false; })},
        {"1 twice", {k::toggle_tex0, k::toggle_tex0}, start_state()},
        {"c", {k::toggle_child}, with(start_state(), [](qel_view_state& s) { s.child_shown = false; })},
        {"r", {k::reset}, with(start_state(), [](qel_view_state& s) {
             s.flown = 0.0;
             s.position = 10.0f;
         })},
        {"Escape", {k::quit}, with(start_state(), [](qel_view_state& s) { s.quit = true; })},
        // The window's keys: the flight stays as it was.
        {"f and s", {k::toggle_fullscreen, k::screenshot}, start_state()},
    };
    ASSERT_EQ(start_speed, qel_view_start_speed);
    for (const key_case& c : cases) {
        qel_view_controls controls(start_state());
        for (const qel_view_key key : c.keys)
            controls.press(key);
        expect_same(controls.state(), c.expected, c.what);
    }
}

TEST(ViewControls, SpeedGoesBelowZeroAndStopsAtItsLimits)
{
    qel_view_controls controls{qel_view_state{}};
    // From about 15.13 a second, sixteen steps down is about 0.87 a second backwards.
    for (int i = 0; i < 16; ++i)
        controls.press(qel_view_key::slower);
    EXPECT_EQ(controls.state().speed, qel_view_start_speed - 16 * qel_view_speed_step);
    EXPECT_LT(controls.state().speed, 0.0f) << "down never flies backwards";
    for (int i = 0; i < 1000; ++i)
        controls.press(qel_view_key::slower);
    EXPECT_EQ(controls.state().speed, -qel_view_max_speed);
    for (int i = 0; i < 1000; ++i)
        controls.press(qel_view_key::faster);
    EXPECT_EQ(controls.state().speed, qel_view_max_speed);
}

TEST(ViewControls, TransPositionStepsLandOnTenthsAndNeedTheInput)
{
    qel_view_state start;
    start.trans_position = 0.5f;
    qel_view_controls controls(start);
    for (int i = 0; i < 25; ++i)
        controls.press(qel_view_key::trans_ahead);
    // 25 steps of 0.1 from 0.5; a plain float sum would drift off 3.0.
    EXPECT_EQ(*controls.state().trans_position, 3.0f);
    // 40 steps of 0.1 down from 3.0 pass through zero, so the value is not held to the range 0 to
    // 1.
    for (int i = 0; i < 40; ++i)
        controls.press(qel_view_key::trans_back);
    EXPECT_EQ(*controls.state().trans_position, -1.0f);

    // A default state has no trans_position, and the key must leave it empty instead of starting
    // one from zero.
    qel_view_controls without{qel_view_state{}};
    without.press(qel_view_key::trans_ahead);
    EXPECT_FALSE(without.state().trans_position.has_value()) << "a module without trans_position got one";
}

TEST(ViewControls, AdvanceMovesBySpeedTimesTimeUnlessPaused)
{
    qel_view_state start;
    start.start = 10.0f;
    start.position = 10.0f;
    start.speed = 4.0f;
    qel_view_controls controls(start);
    controls.advance(0.5);
    EXPECT_EQ(controls.state().position, 12.0f);
    controls.press(qel_view_key::pause);
    controls.advance(10.0);
    EXPECT_EQ(controls.state().position, 12.0f) << "the position moved while paused";
    controls.press(qel_view_key::pause);
    for (int i = 0; i < 7; ++i)
        controls.press(qel_view_key::slower);   // 4 - 7 = 3 a second backwards
    controls.advance(1.0);
    EXPECT_EQ(controls.state().position, 9.0f);
}

// The flight starts where render's default run does, at its speed, and past the tube's end
// (0.01 to 89.8) goes on as the frei0r bridges' does: the positions here are worked out by
// hand from the start and the distance flown.
TEST(ViewControls, FlightStartsAsRendersAndKeepsToTheTube)
{
    const qel_view_state fresh;
    EXPECT_EQ(fresh.position, 1.0f);
    EXPECT_EQ(fresh.speed, float(60.0 / (119.0 / 30.0)));
    EXPECT_EQ(fresh.end, qel_flight_end::wrap);

    using e = qel_flight_end;
    const struct {
        float start;
        double flown;
        qel_flight_end end;
        double out;
    } cases[] = {
        {1.0f, 12.5, e::wrap, 13.5},
        {1.0f, 150.0, e::wrap, 1.0 + (150.0 - 88.8)},          // once past 89.8, from 1 again
        {1.0f, 150.0, e::bounce, 1.0 + (2.0 * 88.8 - 150.0)},  // there and part of the way back
        {1.0f, 150.0, e::stop, 89.8},
        {30.0f, -45.0, e::wrap, 30.0 - (45.0 - 29.99)},        // backwards past 0.01, from 30 again
        {30.0f, -45.0, e::stop, 0.01},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(qel_view_flight_position(c.start, c.flown, c.end), c.out, 1e-4)
            << c.start << " + " << c.flown << " " << qel_flight_end_word(c.end);
    }

    // Through the controls: 10 s at 15 a second from 1, then 2 s back at 5 a second.
    qel_view_state state;
    state.speed = 15.0f;
    state.end = e::bounce;
    qel_view_controls controls(state);
    for (int i = 0; i < 100; ++i)
        controls.advance(0.1);
    EXPECT_NEAR(controls.state().position, 1.0 + (2.0 * 88.8 - 150.0), 1e-3);
    for (int i = 0; i < 20; ++i)
        controls.press(qel_view_key::slower);
    controls.advance(2.0);
    EXPECT_NEAR(controls.state().position, 1.0 + (2.0 * 88.8 - 140.0), 1e-3);
}

// A position a remote control sets is one the flight goes on from, either way, and r still
// goes back to the start.
TEST(ViewControls, ASetPositionIsFlownOnFrom)
{
    for (const float speed : {2.0f, -2.0f}) {
        SCOPED_TRACE(speed);
        qel_view_controls controls(start_state());
        controls.set_speed(speed);
        controls.set_position(30.0f);
        EXPECT_EQ(controls.state().position, 30.0f);
        controls.advance(0.5);
        // 30 + speed x 0.5, well inside the tube: the rule's own sum.
        EXPECT_FLOAT_EQ(controls.state().position, 30.0f + speed * 0.5f);
        controls.press(qel_view_key::reset);
        EXPECT_EQ(controls.state().position, 10.0f);
    }
}

TEST(ViewControls, TitleShowsRatePositionSpeedAndWhatIsOff)
{
    qel_view_state state;
    // The nearest float lies slightly above 12.345, so two decimals show 12.35.
    state.position = 12.345f;
    state.speed = -3.0f;
    state.trans_position = 0.7f;
    EXPECT_EQ(qel_view_title(state, 59.94), "qel-host view - 59.9 fps - position 12.35 - speed -3.0 - trans_position 0.7");
    // Parts that are on go unmentioned, so only what is switched off here adds words to the title.
    state.paused = true;
    state.tex1_shown = false;
    state.child_shown = false;
    EXPECT_EQ(qel_view_title(state, 60.0),
              "qel-host view - 60.0 fps - position 12.35 - speed -3.0 (paused) - trans_position 0.7 - tex1 off - child off");
}

// Where the picture goes in a window (or render's frame) of each shape under each fit: bars,
// the largest centred square; stretch, the whole window; crop, the smallest centred square that
// covers it. A square window gets the same viewport from all three.
TEST(ViewFit, EachFitPlacesThePicture)
{
    using f = qel_fit;
    // Offsets are half the difference between window and square, truncated towards zero: bars in
    // 301x300 gives 1 / 2 = 0. Crop takes the longer side, so its offset goes negative: 1280x720
    // gives (720 - 1280) / 2 = -280. When either side is zero the viewport is all zeros, even for
    // crop, whose longer side would be 300.
    const struct {
        qel_fit fit;
        int width, height;
        qel_viewport want;
    } cases[] = {
        {f::bars, 720, 720, {0, 0, 720, 720}}, {f::bars, 400, 300, {50, 0, 300, 300}},
        {f::bars, 300, 401, {0, 50, 300, 300}}, {f::bars, 301, 300, {0, 0, 300, 300}},
        {f::bars, 1, 5, {0, 2, 1, 1}}, {f::bars, 0, 300, {0, 0, 0, 0}}, {f::bars, 300, 0, {0, 0, 0, 0}},
        {f::stretch, 720, 720, {0, 0, 720, 720}}, {f::stretch, 400, 300, {0, 0, 400, 300}},
        {f::stretch, 0, 300, {0, 0, 0, 0}},
        {f::crop, 720, 720, {0, 0, 720, 720}}, {f::crop, 1280, 720, {0, -280, 1280, 1280}},
        {f::crop, 720, 1280, {-280, 0, 1280, 1280}}, {f::crop, 1, 5, {-2, 0, 5, 5}},
        {f::crop, 300, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const qel_viewport got = qel_fit_viewport(c.width, c.height, c.fit);
        // Names the row in a failure, as all rows share the same checks.
        const std::string what = std::string(qel_fit_word(c.fit)) + " " + std::to_string(c.width) + "x"
                                 + std::to_string(c.height);
        EXPECT_EQ(got.x, c.want.x) << what;
        EXPECT_EQ(got.y, c.want.y) << what;
        EXPECT_EQ(got.width, c.want.width) << what;
        EXPECT_EQ(got.height, c.want.height) << what;
    }
    // The old name of the bars square, which the frei0r bridge uses, is the same square.
    const qel_square square = qel_centred_square(400, 300);
    EXPECT_EQ(square.x, 50);
    EXPECT_EQ(square.side, 300);
}

TEST(ViewFit, TheWordsAreTheFits)
{
    for (const qel_fit fit : {qel_fit::bars, qel_fit::stretch, qel_fit::crop})
        EXPECT_EQ(qel_fit_of_word(qel_fit_word(fit)), fit);
    // The round trip above would pass with any set of distinct words, so one is pinned to its
    // spelling.
    EXPECT_EQ(std::string(qel_fit_word(qel_fit::crop)), "crop");
    // Words must match exactly: case is not folded, spaces are not trimmed and an empty word does
    // not mean a default.
    for (const char* word : {"", "fill", "Crop", "bars "})
        EXPECT_EQ(qel_fit_of_word(word), std::nullopt) << word;
}

TEST(ViewKeys, EachKeyOfTheHelpGivesItsControl)
{
    using k = qel_view_key;
    // An empty optional means that the event does nothing. Steps repeat while the key is held, and
    // some actions have two keys.
    const struct {
        int key;
        std::optional<qel_view_key> press;
        std::optional<qel_view_key> repeat;   // held down
    } cases[] = {
        {GLFW_KEY_UP, k::faster, k::faster},
        {GLFW_KEY_DOWN, k::slower, k::slower},
        {GLFW_KEY_RIGHT, k::trans_ahead, k::trans_ahead},
        {GLFW_KEY_LEFT, k::trans_back, k::trans_back},
        // A held switch must not flicker on and off.
        {GLFW_KEY_SPACE, k::pause, std::nullopt},
        {GLFW_KEY_1, k::toggle_tex0, std::nullopt},
        {GLFW_KEY_2, k::toggle_tex1, std::nullopt},
        {GLFW_KEY_C, k::toggle_child, std::nullopt},
        {GLFW_KEY_R, k::reset, std::nullopt},
        {GLFW_KEY_ESCAPE, k::quit, std::nullopt},
        {GLFW_KEY_F, k::toggle_fullscreen, std::nullopt},
        {GLFW_KEY_F11, k::toggle_fullscreen, std::nullopt},
        {GLFW_KEY_S, k::screenshot, std::nullopt},
        {GLFW_KEY_F12, k::screenshot, std::nullopt},
        {GLFW_KEY_A, std::nullopt, std::nullopt},
        {GLFW_KEY_3, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qel_view_key_of(c.key, GLFW_PRESS), c.press) << "press of key " << c.key;
        EXPECT_EQ(qel_view_key_of(c.key, GLFW_REPEAT), c.repeat) << "repeat of key " << c.key;
        // If a release counted too, one tap would flip a switch twice and leave it unchanged.
        EXPECT_EQ(qel_view_key_of(c.key, GLFW_RELEASE), std::nullopt) << "release of key " << c.key;
    }
}

} // namespace
