// SPDX-License-Identifier: MIT
// The tiny bitmap font of qel-host view's heads-up display (view/hud.h): printable ASCII on a
// grid of 5 by 7 pixels, built in so that the display needs no font file or library.
//
// Thread: constant data.
#pragma once

inline constexpr int qel_hud_glyph_width = 5;
inline constexpr int qel_hud_glyph_height = 7;
inline constexpr int qel_hud_first_char = 32;    // ' '
inline constexpr int qel_hud_last_char = 126;    // '~'

// The rows of a character's glyph (qel_hud_glyph_height strings of qel_hud_glyph_width
// characters, top row first, '#' lit); a character beyond printable ASCII gets '?'s.
const char* const* qel_hud_glyph(char c);
