// SPDX-License-Identifier: MIT
// The heads-up display of qel-host view --hud: a few lines over the picture's top left corner,
// on a dark backdrop, saying the frame rate, the flight's position and speed, and the value of
// each input of the module and of its child module, so that a performer sees what a key or a
// message changed.
//
// Drawn with the fixed-function pipeline in the whole framebuffer, after the frame: one
// display list a glyph of the built-in font (view/hud_font.h), called over the text. Every
// piece of GL state it changes is saved first and put back as it was (attribute and matrix
// stacks). A frame makes no allocation: the text is formatted into fixed buffers, and the
// inputs are found once, when the scene is given.
//
// Thread: the window's, with its GL context current, for every call and the destructor.
// Owns: the glyphs' display lists; it points into the scene's parameters it was given, until
//   it is given another scene.
// Order: construct with the context current; show_inputs_of() before the first draw() and
//   again whenever the scene is replaced; destroy before the context.
#pragma once

#include "scene/module_scene.h"
#include "view/view_controls.h"

#include <GL/gl.h>

#include <string>
#include <vector>

class qel_view_hud {
public:
    qel_view_hud();
    ~qel_view_hud();

    qel_view_hud(const qel_view_hud&) = delete;
    qel_view_hud& operator=(const qel_view_hud&) = delete;

    // The inputs shown: the module's (position aside: the flight's line shows it) and the child
    // module's, as "child.NAME".
    void show_inputs_of(qel_scene& scene);

    // Over what the framebuffer holds, in the whole of its width x height.
    void draw(int width, int height, const qel_view_state& state, double fps);

private:
    struct shown_input {
        std::string label;              // printable ASCII only
        qel_module_param_abs* param;
    };
    void draw_text(const char* text, int length, float x, float y, float scale);

    GLuint glyph_lists_ = 0;            // one a character from qel_hud_first_char on
    GLint texture_units_ = 1;
    std::vector<shown_input> inputs_;
};
