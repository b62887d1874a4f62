// SPDX-License-Identifier: MIT
// The run in seconds, for render: --duration SECONDS makes round(SECONDS x fps) frames, and
// --speed U flies the position from FROM at U units a second, each frame 1/fps later than the
// one before, as the frei0r bridges fly it (flight_position.h).
//
// --flight wrap|bounce|stop says what a --speed flight through the tunnel does past its tube's
// end, by the frei0r bridges' rule (flight_position.h; default wrap, as theirs); a FROM:TO run
// without --speed goes where it says.
//
// --duration and --frames both give the run's length: the two together are refused. With
// --speed, --position FROM (or --set position=FROM) gives the start; a FROM:TO whose TO is not
// where the speed ends the run is refused, since the two would disagree.
//
// Thread: the command's.
// Throws: qel_failure (bad_request), naming the options that disagree.
// Order: take() for each option, then frames(), then positions().
#pragma once

#include "commands/command_line.h"
#include "commands/option_values.h"
#include "flight_position.h"
#include "scene/input_value.h"
#include "engine_conventions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct qel_flight_time {
    std::optional<double> duration;   // --duration, in seconds
    std::optional<double> speed;      // --speed, in position units a second
    qel_flight_end end = qel_tunnel_flight_end;   // --flight

    // Takes --duration, --speed or --flight. False, taking nothing, for any other option.
    // Throws: qel_failure (bad_request) for a value that is not a number, a duration that
    // is not above 0, or a word that is not an end.
    bool take(qel_command_line& line, const std::string& name);

    // Whether --fps matters to the run (it gives the duration's frames or the speed's time).
    bool uses_fps() const { return duration.has_value() || speed.has_value(); }

    // The run's frames: `frames` as --frames gave it (or its default), or --duration's.
    // Throws: qel_failure (bad_request) when --frames was given too, or --duration comes to
    // fewer than 1 or more than `max_frames` frames at `fps`.
    long long frames(long long frames, bool frames_given, double fps, long long max_frames) const;

    // The run's first and last positions. With --speed: FROM from the last value for the
    // position input in `inputs` (given or the command's default), TO where the speed ends
    // the run. Without --speed: that value's own FROM and TO.
    // Throws: qel_failure (bad_request) when a position the user gave (--position, --set
    // position=) has a TO of its own that is not where the speed ends.
    qel_float_range positions(const std::vector<qel_input_value>& inputs, long long frames, double fps) const;

private:
    std::string duration_text_;
    std::string speed_text_;
};

// The position of frame `frame` of a run at --speed `speed`, from `from`, at `fps`; with a
// range, kept to it past its end as `end` says.
float qel_speed_position(float from, double speed, std::int64_t frame, double fps);
float qel_speed_position(float from, double speed, std::int64_t frame, double fps, qel_flight_range range,
                         qel_flight_end end);

// "--flight WORD" as a word of flight_position.h; a usage failure naming the words otherwise.
qel_flight_end qel_parse_flight_end(const std::string& option, const std::string& text);
