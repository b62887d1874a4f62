// SPDX-License-Identifier: MIT
// What qel-host knows of the tunnel, its default plug-in: the plug-in's name, how to tell the
// tunnel module among others, and the input values qel-host starts it with. Everything else
// qel-host does works for any plug-in of the interface.
//
// Thread: any; constants and a pure function.
#pragma once

#include "flight_position.h"

#include <string>

inline constexpr char qel_tunnel_plugin_name[] = "render.dorvalen.tunnel";

// Whether the module of that module_path is the tunnel (the tube's figures in
// commands/tube_positions.h are about it).
inline bool qel_is_tunnel_module(const std::string& module_path)
{
    return module_path == "renderers;dorvalen;tunnel";
}

// Where the child cube is in sight: 0.1 path units ahead of the camera. The module's own 0.5 is
// the look-at point, several units down a tube 0.16 wide, so the bends hide it most of the
// time. A default of render and view, set only where the module has trans_position.
inline constexpr float qel_tunnel_trans_position = 0.1f;

// render's positions, from 1, not 0: at position 0 the tunnel's up vector is zero and the
// first frame has no view.
inline constexpr float qel_tunnel_first_position = 1.0f;
inline constexpr float qel_tunnel_last_position = 61.0f;

// The flight every front end starts with when nothing is set: from qel_tunnel_first_position
// at the speed of render's default run (60 units over its 120 frames at 30 fps, the last at
// 119/30 s: 1800/119, about 15.13 units a second), starting again past the tube's end. The
// frei0r bridges and the OBS source are given the same figures by their CMake calls
// (QEL_TUNNEL_SPEED, QEL_TUNNEL_FLIGHT in the top CMakeLists.txt).
inline constexpr double qel_tunnel_speed = 1800.0 / 119.0;
inline constexpr qel_flight_end qel_tunnel_flight_end = qel_flight_end::wrap;
// The positions a flight keeps to past the tube's end: from 0.01, the first at which the
// camera sees the whole tube, to 89.8, where it leaves it (commands/tube_positions.h).
inline constexpr qel_flight_range qel_tunnel_flight_range{0.01, 89.8};
