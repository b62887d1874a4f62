// SPDX-License-Identifier: MIT
// What every front end and the hosting library know by name, written once: the inputs the
// engine's modules give a meaning to, and what the hosts know of the tunnel, their default
// plug-in. Everything else works for any plug-in of the interface.
//
// Thread: any; constants and a pure function.
#pragma once

#include "flight_position.h"

#include <string>

// The float input a host's flight drives; a child module follows its parent's.
inline constexpr char qel_position_input[] = "position";
// The texture inputs a host fills with the built-in base and detail pictures, and hands on to
// a child module drawn in the module's child space.
inline constexpr char qel_base_texture_input[] = "tex0";
inline constexpr char qel_detail_texture_input[] = "tex1";
// The render input children are drawn through; a module has a child space when it has an
// input of the render type, whatever its name.
inline constexpr char qel_render_input[] = "render_in";
// The render output that says whether the module drew; a module without one of that name has
// its first render output read instead.
inline constexpr char qel_render_output[] = "render_out";
// How hosts name a child module's inputs beside the module's own ("child.NAME").
inline constexpr char qel_child_input_prefix[] = "child.";

inline constexpr char qel_tunnel_plugin_name[] = "render.dorvalen.tunnel";

// Whether the module of that module_path is the tunnel (the tube's figures below are about it).
inline bool qel_is_tunnel_module(const std::string& module_path)
{
    return module_path == "renderers;dorvalen;tunnel";
}

// The tunnel's float input for where its child space is, ahead of the camera.
inline constexpr char qel_tunnel_trans_position_input[] = "trans_position";
// Where the child cube is in sight: 0.1 path units ahead of the camera. The module's own 0.5 is
// the look-at point, several units down a tube 0.16 wide, so the bends hide it most of the
// time. A default of render and view, set only where the module has trans_position.
inline constexpr float qel_tunnel_trans_position = 0.1f;

// Where the tunnel module's camera is inside its tube. The tube is built once along a path of
// fixed length, so the camera sees it only for positions above 0 and up to about 89.8: at 0
// and below, and beyond 89.8, it stands outside the tube and a frame shows the black it was
// cleared to.
inline constexpr float qel_tube_first_position = 0.0f;   // exclusive: at 0 the view is mostly black
inline constexpr float qel_tube_last_position = 89.8f;   // inclusive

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
// camera sees the whole tube, to qel_tube_last_position, where it leaves it.
inline constexpr qel_flight_range qel_tunnel_flight_range{0.01, 89.8};
