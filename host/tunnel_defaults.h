// SPDX-License-Identifier: MIT
// What qel-host knows of the tunnel, its default plug-in: the plug-in's name, how to tell the
// tunnel module among others, and the input values qel-host starts it with. Everything else
// qel-host does works for any plug-in of the interface.
//
// Thread: any; constants and a pure function.
#pragma once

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
