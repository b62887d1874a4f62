// SPDX-License-Identifier: MIT
// The two textures a scene supplies when no file is given.
//
// The base texture is looked up through generated normal-map coordinates, which sweep a small
// window of it as the walls turn, so it is smooth and colourful everywhere (periodic, so the
// repeat wrap shows no seam). The detail texture is multiplied over the base, repeated along
// the tube and once around it: a light pattern of rings and grain, mostly near white so the
// base shows through. Both are the same bytes on every run.
//
// Thread: any; pure functions.
#pragma once

#include "scene/rgba_image.h"

qel_rgba_image qel_builtin_base_texture();
qel_rgba_image qel_builtin_detail_texture();
