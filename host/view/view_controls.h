// SPDX-License-Identifier: MIT
// What the keys of qel-host view change, kept apart from the window so it can be driven
// and checked without one: the flight along the tube (position, speed, pause), the child's
// place (trans_position), which textures are shown and whether the child cube is drawn. The
// keys for fullscreen and the screenshot act on the window and change none of these.
//
// The flight starts where render's and the bridges' start, at their speed, and keeps to the
// tunnel's tube past its end by their rule (flight_position.h): the position is the rule's for
// the distance flown from the start, so that a change of speed goes on from where it is.
//
// Thread: the window's; plain values and pure functions.
#pragma once

#include "flight_position.h"
#include "engine_conventions.h"

#include <optional>
#include <string>

inline constexpr float qel_view_start_speed = float(qel_tunnel_speed);   // position units a second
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
    float start = qel_tunnel_first_position;   // where the flight starts, and r goes back to
    double flown = 0.0;                        // position units from the start, below 0 backwards
    qel_flight_end end = qel_tunnel_flight_end;
    float position = qel_tunnel_first_position;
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
    // Flies speed x seconds on (nothing while paused), kept to the tube as `end` says.
    void advance(double seconds);

    // What a remote control sets directly (view --osc), its values already checked against
    // their ranges: a position within qel_tunnel_flight_range, a speed within
    // +-qel_view_max_speed. trans_position is set only where the module has the input. The
    // flight goes on from a position set, as from one it flew to: the distance flown is the
    // one that gives it.
    void set_position(float position)
    {
        state_.flown = double(position) - double(state_.start);
        state_.position = position;
    }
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

// The position `flown` units from `start`, kept to the tunnel's tube as `end` says.
float qel_view_flight_position(float start, double flown, qel_flight_end end);

// The window title: frame rate, position and speed, and what is switched off.
std::string qel_view_title(const qel_view_state& state, double fps);
