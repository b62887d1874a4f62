// SPDX-License-Identifier: MIT
// Applies what Open Sound Control messages asked for (view/osc_receiver.h), between frames on
// the window's thread: an input through the scene's live setters (trans_position through the
// controls, which the keys also move), the flight's speed, position, pause and child through
// the controls; fullscreen and the screenshot are handed back to the frame loop, which owns
// the window. Every value applied is also kept in the live inputs' list, so that what was sent
// outlives a reload of the plug-in.
//
// Thread: the window's, the GL context current.
// Throws: nothing of its own; a texture file that cannot be read is a line on `errors`, the
//   input keeping its picture.
#pragma once

#include "view/osc_receiver.h"
#include "view/view_controls.h"

#include <iosfwd>
#include <optional>
#include <vector>

struct qel_osc_window_requests {
    std::optional<bool> fullscreen;
    bool screenshot = false;
};

qel_osc_window_requests qel_apply_osc(qel_osc_changes& changes, const std::vector<qel_osc_address>& addresses,
                                      qel_scene& scene, qel_view_controls& controls,
                                      std::vector<qel_input_value>& live, std::ostream& errors);
