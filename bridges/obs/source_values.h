// SPDX-License-Identifier: MIT
// One source's settings as the rendering thread uses them: read from OBS's settings by the
// source (obs_source.cpp), handed to the rendering thread whole, so that a frame never sees
// half of a change.
#pragma once

#include "flight_position.h"
#include "gl/centred_square.h"
#include "source_config.h"

#include <string>
#include <vector>

// How the module's square picture goes into a frame that is not square: the fit every front end
// shares (bars, stretch, crop).
using qel_obs_fit = qel_fit;

// Filling the frame is what a source in a video mix is for: no bars unless asked for.
inline constexpr qel_obs_fit qel_obs_default_fit = qel_obs_fit::crop;

struct qel_obs_values {
    int width = 0;
    int height = 0;
    int fps = 30;
    double speed = 0.0;            // module units a second
    double start = 0.0;            // the position at the flight's start
    qel_flight_end end = qel_flight_end::wrap;
    std::vector<double> numbers;   // one a float input of the config, in the module's units
    std::vector<std::string> textures;   // one a texture input: a PNG path, empty for the built-in
    qel_obs_fit fit = qel_obs_default_fit;
    bool child = true;

    // The config's initial values.
    static qel_obs_values initial(const qel_obs_config& config);
    // What changes the flight's course: speed, start or end rule (the frame counter restarts).
    bool same_flight(const qel_obs_values& other) const
    {
        return speed == other.speed && start == other.start && end == other.end && fps == other.fps;
    }
};

// Frames larger than this on a side are refused (the source stays empty): no GL takes them,
// and a frame's byte count stays far from overflowing.
inline constexpr int qel_obs_max_side = 16384;
