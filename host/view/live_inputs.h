// SPDX-License-Identifier: MIT
// The inputs of qel-host view that can change while it runs: what the command line gave, and
// then every other input of the module and of its child module at the value it has, so that
// a remote control (view --osc) can set any of them through the scene's live setters, which
// take only inputs the scene was given.
//
// Added at their own values, the inputs look as they did: a number keeps what the module gave
// it, a texture input no value was given for gets none until one is sent (qel_input_value's
// own_texture with no texture behind it). Left out: the module's position (the flight's), the
// child's position (it follows the module's), render inputs, types qel-host does not know,
// and the child's tex0 and tex1 unless given (they show the module's).
//
// Thread: the command's, before the scene's upload().
#pragma once

#include "scene/input_value.h"
#include "scene/module_scene.h"

#include <string>
#include <vector>

// `given` followed by every input of the module and its child module it does not name.
std::vector<qel_input_value> qel_live_inputs(qel_scene& scene, const std::vector<qel_input_value>& given);

// How the scene's live setters name a value: "NAME", or "child.NAME" for the child module's.
std::string qel_live_input_key(const qel_input_value& value);
