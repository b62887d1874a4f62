// SPDX-License-Identifier: MIT
// What one OBS source of this project is: the qel plug-in and module it shows, the id and
// locale keys OBS knows it by, and how its properties map onto the module's inputs.
// qel_add_obs_source() (cmake/QelPlugin.cmake) writes one of these, its values put into
// qel_obs_source_config.h.in by configure_file, for each OBS plug-in it
// builds; the source's code is the same for every module.
//
// Properties: width, height and frame rate; speed and start (module units a second, and the
// position at the start) with what the flight does past the end of the position range, when
// the module has a position input; one number for each float input listed, in the module's
// own units; one file picker for each texture input listed; the fit of the module's square
// picture into the frame; the built-in child cube on or off.
#pragma once

#include "scene/input_value.h"

struct qel_obs_number {
    const char* name;          // the module's float input, the setting's name and its locale key
    double low;                // the slider's range, in the module's units
    double high;
    double initial;            // what a new source starts with
    double step;
};

struct qel_obs_texture_input {
    const char* name;             // the module's texture input, the setting's name and its locale key
    qel_builtin_picture builtin;  // the picture shown when no file is given or it cannot be read
};

struct qel_obs_config {
    const char* source_id;     // OBS's id of the source type, unique among all of OBS's
    const char* file_name;     // the OBS plug-in's file name without ".so", for log lines
    const char* plugin;        // the qel plug-in, by name through the search path
    int module_index;
    const char* position_input;    // the float input the flight drives; empty: none
    qel_obs_number speed;          // module units a second
    qel_obs_number start;          // the position when the flight starts; its range is the tube
    const qel_obs_number* numbers;
    int number_count;
    const qel_obs_texture_input* textures;
    int texture_count;
    bool child_initial;
    int width;                 // a new source's frame
    int height;
    int fps;
};
