// SPDX-License-Identifier: MIT
// Whether a run stays inside the tunnel module's tube (engine_conventions.h: the tube's
// positions). Rendering outside is allowed (a run may fly out on purpose); a run is told so.
//
// Thread: any; a pure function.
#pragma once

#include "engine_conventions.h"

#include <string>

// The note for a run whose positions go from `from` to `to` (either way round), or empty when
// all of them are inside the tube.
std::string qel_tube_positions_note(float from, float to);
