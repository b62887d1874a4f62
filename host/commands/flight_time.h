// The run in seconds, for render: --duration SECONDS makes round(SECONDS x fps) frames, and
// --speed U flies the position from FROM at U units a second, each frame 1/fps later than the
// one before, as the frei0r bridges fly it (flight_position.h).
//
// --duration and --frames both give the run's length: the two together are refused. With
// --speed, --position FROM (or --set position=FROM) gives the start; a FROM:TO whose TO is not
// where the speed ends the run is refused, since the two would disagree.
#pragma once

#include "commands/command_line.h"
#include "commands/option_values.h"

#include <cstdint>
#include <optional>
#include <string>

struct qel_flight_time {
    std::optional<double> duration;   // --duration, in seconds
    std::optional<double> speed;      // --speed, in position units a second

    // Takes --duration or --speed. False, taking nothing, for any other option.
    // Throws: qel_host_failure (exit code 2) for a value that is not a number, or a duration
    // that is not above 0.
    bool take(qel_command_line& line, const std::string& name);

    // Whether --fps matters to the run (it gives the duration's frames or the speed's time).
    bool uses_fps() const { return duration.has_value() || speed.has_value(); }

    // The run's frames: `frames` as --frames gave it (or its default), or --duration's.
    // Throws: qel_host_failure (exit code 2) when --frames was given too, or --duration
    // comes to fewer than 1 or more than `max_frames` frames at `fps`.
    long long frames(long long frames, bool frames_given, long long fps, long long max_frames) const;

    // With --speed: the positions of the run, FROM as given and TO where the speed ends the
    // run. Without --speed: `positions` as they are.
    // Throws: qel_host_failure (exit code 2) when `positions_given` (by `position_label`) has a
    // TO of its own that is not where the speed ends.
    qel_float_range positions(const qel_float_range& positions, bool positions_given,
                              const std::string& position_label, long long frames, long long fps) const;

private:
    std::string duration_text_;
    std::string speed_text_;
};

// The position of frame `frame` of a run at --speed `speed`, from `from`, at `fps`.
float qel_speed_position(float from, double speed, std::int64_t frame, long long fps);
