// SPDX-License-Identifier: MIT
// What the keys of qel-host view change, kept apart from the window so it can be driven
// and checked without one: the flight along the tube (position, speed, pause), the child's
// place (trans_position), which textures are shown and whether the child cube is drawn. The
// keys for fullscreen and the screenshot act on the window and change none of these.
//
// Position wraps around within [0, qel_view_position_end): the look-at point leaves the
// tube's far end a little after that, so a flight in either direction never runs out of tube.
//
// Thread: the window's; plain values and pure functions.
#pragma once

#include <optional>
#include <string>

inline constexpr float qel_view_position_end = 88.0f;
inline constexpr float qel_view_start_speed = 4.0f;      // position units a second
inline constexpr float qel_view_speed_step = 1.0f;
inline constexpr float qel_view_max_speed = 40.0f;
inline constexpr float qel_view_trans_step = 0.1f;

enum class qel_view_key {
    faster,         // up arrow
    slower,         // down arrow (below zero: backwards)
    pause,          // space
    trans_ahead,    // right arrow
    trans_back,     // left arrow
    toggle_tex0,    // 1
    toggle_tex1,    // 2
    toggle_child,   // c
    reset,          // r
    quit,           // Escape
    // The window's own, not the flight's: the controls leave them to the command.
    toggle_fullscreen,   // f, F11
    screenshot,          // s, F12
};

struct qel_view_state {
    float position = 0.0f;
    float speed = qel_view_start_speed;
    bool paused = false;
    std::optional<float> trans_position;    // none: the module has no such input
    bool tex0_shown = true;
    bool tex1_shown = true;
    bool child_shown = true;
    bool quit = false;
};

class qel_view_controls {
public:
    explicit qel_view_controls(qel_view_state start) : state_(start) {}

    const qel_view_state& state() const { return state_; }

    void press(qel_view_key key);
    // Moves the position by speed x seconds (nothing while paused), wrapped into the tube.
    void advance(double seconds);

    // What a remote control sets directly (view --osc), its values already checked against
    // their ranges: a position in [0, qel_view_position_end), a speed within
    // +-qel_view_max_speed. trans_position is set only where the module has the input.
    void set_position(float position) { state_.position = position; }
    void set_speed(float speed) { state_.speed = speed; }
    void set_paused(bool paused) { state_.paused = paused; }
    void set_child_shown(bool shown) { state_.child_shown = shown; }
    void set_trans_position(float value)
    {
        if (state_.trans_position)
            state_.trans_position = value;
    }

private:
    qel_view_state state_;
};

// Wraps a position into [0, qel_view_position_end).
float qel_view_wrap_position(double position);

// The window title: frame rate, position and speed, and what is switched off.
std::string qel_view_title(const qel_view_state& state, double fps);
