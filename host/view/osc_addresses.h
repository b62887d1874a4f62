// SPDX-License-Identifier: MIT
// The Open Sound Control addresses of qel-host view --osc: one for each live input of the
// module and of its child module (view/live_inputs.h), by its name, and the flight's own.
//
//   /qel/NAME f | i | f f f | f f f f | s   a float, int, float3 or float4 input, a texture's PNG
//   /qel/child.NAME ...                     the same for the child module's input
//   /qel/speed f, /qel/position f           the flight's speed and position
//   /qel/pause [i]                          pause and go on (no argument), or 1 paused, 0 running
//   /qel/child i, /qel/fullscreen i         1 on, 0 off
//   /qel/screenshot                         the s key: the next view-NNNN.png
//
// A message is read whole or refused whole: its address must be one of these, its arguments
// as many as the address takes and of a kind it takes (any OSC number for a number, a string
// for a file), each in its range. A refusal is one line saying why.
//
// Thread: plain values and pure functions.
#pragma once

#include "scene/input_value.h"
#include "scene/module_scene.h"

#include <lo/lo.h>

#include <array>
#include <cstddef>
#include <string>
#include <vector>

enum class qel_osc_kind { number, integer, float3, float4, texture, speed, position, pause, child, fullscreen, screenshot };

struct qel_osc_address {
    std::string path;          // "/qel/gain"
    qel_osc_kind kind;
    std::string input;         // the scene's key ("gain", "child.gain"); empty for the flight's
    std::size_t value = 0;     // of an input: its index in the live inputs' list
};

// A message read: the address's index in the table and its arguments.
struct qel_osc_message {
    std::size_t address = 0;
    bool has_argument = false;            // /qel/pause: with its 0 or 1
    std::array<double, 4> numbers{};
    std::string file;
};

// The flight's addresses, then one for each value of `live` for an input the module (or the
// child module) has.
std::vector<qel_osc_address> qel_osc_addresses(qel_scene& scene, const std::vector<qel_input_value>& live);

// The list --help-osc prints: one line an address, its arguments and what it changes.
std::string qel_osc_address_list(const std::vector<qel_osc_address>& addresses);

// Reads one message; on a refusal returns the line that says why ("/qel/gain ,s: takes a
// float (f)"), else an empty string with `message` filled.
std::string qel_osc_read(const std::vector<qel_osc_address>& addresses, const char* path, const char* types,
                         lo_arg** argv, qel_osc_message& message);
