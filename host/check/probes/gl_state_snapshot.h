// SPDX-License-Identifier: MIT
// The fixed-function GL state a frame can leave behind, read as named values so that two
// readings can be compared and each change named ("GL_BLEND: off -> on").
//
// Covered: the capabilities a fixed-function module touches (blending, depth, culling,
// lighting, fog, alpha, scissor, stencil; per texture unit the texture targets and coordinate
// generation), blend and depth functions and masks, the matrix mode, the active texture units,
// texture bindings and environment modes, the current colour, shading, faces, polygon modes,
// colour mask, viewport, framebuffer, program and buffer bindings, client arrays, pixel
// alignments, the top matrices of the three stacks and the attribute stack depths. Reading
// touches no state: the units switched to are switched back.
//
// Thread: the thread whose GL context is current.
// Owns: the values read, as text.
#pragma once

#include <string>
#include <utility>
#include <vector>

class qel_gl_state_snapshot {
public:
    // Reads the current context.
    static qel_gl_state_snapshot read();

    // One line per value that differs from `before`: "NAME: BEFORE -> NOW".
    std::vector<std::string> changes_since(const qel_gl_state_snapshot& before) const;

private:
    std::vector<std::pair<std::string, std::string>> values_;
};
