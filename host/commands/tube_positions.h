// SPDX-License-Identifier: MIT
// Where the tunnel module's camera is inside its tube. The tube is built once along a path of
// fixed length, so the camera sees it only for positions above 0 and up to about 89.8: at 0
// and below, and beyond 89.8, it stands outside the tube and a frame shows the black it was
// cleared to. Rendering there is allowed (a run may fly out on purpose); a run is told so.
//
// Thread: any; constants and a pure function.
#pragma once

#include <string>

inline constexpr float qel_tube_first_position = 0.0f;   // exclusive: at 0 the view is mostly black
inline constexpr float qel_tube_last_position = 89.8f;   // inclusive

// The note for a run whose positions go from `from` to `to` (either way round), or empty when
// all of them are inside the tube.
std::string qel_tube_positions_note(float from, float to);
