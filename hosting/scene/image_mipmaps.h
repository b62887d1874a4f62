// SPDX-License-Identifier: MIT
// The next smaller level of a mipmap chain, computed on the CPU: each side halved (rounded
// down, at least 1), each pixel the rounded mean of the 2x2 block it covers (fewer at an odd
// edge). The host builds its textures' chains with it rather than glGenerateMipmap, which a
// software GL driver may first compile a shader program for, at a cost of a large part of a
// second per run.
//
// Thread: any; a pure function.
#pragma once

#include "scene/rgba_image.h"

qel_rgba_image qel_half_size(const qel_rgba_image& image);
