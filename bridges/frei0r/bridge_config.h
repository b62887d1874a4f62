// SPDX-License-Identifier: MIT
// What one frei0r bridge is: the qel plug-in and module it shows, what frei0r hosts call it,
// and how each of its parameters maps onto the module's inputs. qel_add_frei0r_bridge()
// (cmake/QelPlugin.cmake) writes one of these for each bridge it builds, its values put into
// qel_frei0r_bridge_config.h.in by configure_file; the bridge's code is
// the same for every module.
//
// Parameters, in frei0r's order: `speed` and `start` when the module has a position input
// (position = start + speed * time, in module units and seconds), one double for each float
// input listed, one string (a PNG path) for each texture input listed, the bool `child` when
// the bridge offers it (for a module with a render input: the others have no child space), the
// string `flight` when the module has a position input and a flight range (what the flight
// does past the range's end), and the string `fit` (how the square picture fills the frame).
// They come in that order so that the positional lists some hosts take (ffmpeg's
// filter_params) keep their meaning as parameters are added at the end.
// A double's [0, 1] maps linearly onto [low, high] of the module's units; speed alone takes
// [-1, 1], the same line going on below 0 (with low 0, -u flies backwards as fast as u forwards).
// With every low 0, each mapping is a factor and nothing else: what an editor's description
// can say (Kdenlive's `factor`; it ignores an offset).
//
// Thread: constant data, read from any thread.
#pragma once

#include "scene/input_value.h"

struct qel_frei0r_float_input {
    const char* name;          // the module's float input, and the frei0r parameter's name
    double low;                // the module's value at 0
    double high;               // the module's value at 1
    double initial;            // the module's value an instance starts with
    const char* explanation;
};

struct qel_frei0r_texture_input {
    const char* name;          // the module's texture input, and the frei0r parameter's name
    qel_builtin_picture builtin;   // the picture used when no file is given or it cannot be read
    const char* explanation;
};

struct qel_frei0r_config {
    const char* bridge_name;   // the bridge's file name without ".so", for messages
    const char* plugin;        // the qel plug-in, by name through the search path
    int module_index;
    const char* name;          // what frei0r hosts show
    const char* author;
    const char* explanation;
    int major_version;
    int minor_version;
    // Empty for a source; for a filter, the texture input each incoming frame becomes.
    const char* filter_texture;
    // The float input driven by time; empty when the module has none to drive.
    const char* position_input;
    qel_frei0r_float_input speed;   // module units a second
    qel_frei0r_float_input start;   // the position at time 0
    // The positions the module shows its picture for, both included; first >= last: none,
    // and no `flight` parameter.
    double flight_first;
    double flight_last;
    const qel_frei0r_float_input* floats;
    int float_count;
    const qel_frei0r_texture_input* textures;
    int texture_count;
    bool child_offered;        // a `child` parameter, for a module with a render input
    bool child_initial;        // the built-in cube drawn in the module's child space
    // A source shown to hosts as a filter: its incoming frames are unused, and it draws what the
    // source with the same parameters draws. For hosts that add filters to a clip (a plain
    // colour) where they offer no sources.
    bool generator;
};
