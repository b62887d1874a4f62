// SPDX-License-Identifier: MIT
// What a frame must leave as it found it: the three matrix stack depths, and no GL error.
//
// Thread: the thread whose GL context is current.
// Throws: nothing of its own.
#pragma once

#include <string>

struct qel_gl_stack_depths {
    int modelview = 0;
    int projection = 0;
    int texture = 0;

    static qel_gl_stack_depths read();
    bool operator==(const qel_gl_stack_depths&) const = default;
    std::string text() const;   // "modelview 1, projection 1, texture 1"
};

// Every pending GL error, in the order GL reports them ("GL_STACK_UNDERFLOW, ..."), or "" when
// there is none. Reading clears them.
std::string qel_drain_gl_errors();
