// SPDX-License-Identifier: MIT
#include "view/view_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Turns key presses and elapsed time into changes of one state, and writes that state out as a
// window title. press() alters speed, switches and the child's place; advance() adds speed times
// time to `flown`, then works `position` out afresh from start, flown and end. Whatever moves the
// flight must therefore change `flown`, or the next unpaused advance() undoes it.
void qel_view_controls::press(qel_view_key key)
{
    switch (key) {
    case qel_view_key::faster:
        // Clamped after the step: from 39.5 a press gives 40, not 40.5.
        state_.speed = std::min(state_.speed + qel_view_speed_step, qel_view_max_speed);
        break;
    case qel_view_key::slower:
        state_.speed = std::max(state_.speed - qel_view_speed_step, -qel_view_max_speed);
        break;
    case qel_view_key::pause:
        state_.paused = !state_.paused;
        break;
    case qel_view_key::trans_ahead:
    case qel_view_key::trans_back:
        if (state_.trans_position) {
            const float step = key == qel_view_key::trans_ahead ? qel_view_trans_step : -qel_view_trans_step;
            // Rounded to the step so that repeated presses land on 0.5, 0.6, ... and not on
            // the float error of a long sum.
            *state_.trans_position = float(std::round((double(*state_.trans_position) + step) * 10.0) / 10.0);
        }
        break;
    case qel_view_key::toggle_tex0:
        state_.tex0_shown = !state_.tex0_shown;
        break;
    case qel_view_key::toggle_tex1:
        state_.tex1_shown = !state_.tex1_shown;
        break;
    case qel_view_key::toggle_child:
        state_.child_shown = !state_.child_shown;
        break;
    case qel_view_key::reset:
        // Both are set, as `position` would otherwise stay stale until the next unpaused
        // advance(). Speed, pause and the switches keep their values.
        state_.flown = 0.0;
        state_.position = state_.start;
        break;
    case qel_view_key::quit:
        state_.quit = true;
        break;
    case qel_view_key::toggle_fullscreen:
    case qel_view_key::screenshot:
        break;
    }
}

void qel_view_controls::advance(double seconds)
{
    // Returns before `flown` changes, so time spent paused is not caught up afterwards.
    if (state_.paused)
        return;
    state_.flown += double(state_.speed) * seconds;
    state_.position = qel_view_flight_position(state_.start, state_.flown, state_.end);
}

// The sign of `flown` becomes the direction and its size the time: -3 is flown as direction -1 for
// 3 seconds.
float qel_view_flight_position(float start, double flown, qel_flight_end end)
{
    // The rule's flight at one unit a second, forwards or backwards, for |flown| seconds.
    return float(qel_flight_position(double(start), flown < 0.0 ? -1.0 : 1.0, std::abs(flown),
                                     qel_tunnel_flight_range, end));
}

std::string qel_view_title(const qel_view_state& state, double fps)
{
    char text[256];
    std::snprintf(text, sizeof text, "qel-host view - %.1f fps - position %.2f - speed %+.1f%s", fps,
                  double(state.position), double(state.speed), state.paused ? " (paused)" : "");
    std::string title = text;
    // The buffer is used again here; `title` already holds its own copy of the first part.
    if (state.trans_position) {
        std::snprintf(text, sizeof text, " - trans_position %.1f", double(*state.trans_position));
        title += text;
    }
    if (!state.tex0_shown)
        title += " - tex0 off";
    if (!state.tex1_shown)
        title += " - tex1 off";
    if (!state.child_shown)
        title += " - child off";
    return title;
}
