// SPDX-License-Identifier: MIT
// The display list prepare compiles, read back from the recorded GL calls: the strips between
// glNewList and glEndList, each a run of glTexCoord2f, glNormal3fv, glVertex3fv triples.
#pragma once

#include "gl_recorder.h"

#include <string>
#include <vector>

struct recorded_vertex {
    double s = 0, t = 0;
    double normal[3] = {0, 0, 0};
    double position[3] = {0, 0, 0};
};

struct recorded_mesh {
    double list = 0;             // the name given to glNewList
    double mode = 0;             // its mode
    std::vector<std::vector<recorded_vertex>> strips;
    std::string problem;         // empty when the calls had the expected shape
};

recorded_mesh read_recorded_mesh(const std::vector<gl_call>& calls);
