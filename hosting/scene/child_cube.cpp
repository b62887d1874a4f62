// SPDX-License-Identifier: MIT
#include "scene/child_cube.h"

#include <GL/gl.h>

namespace {

// Half the edge, in the tunnel's world units. The wall is a 12-sided ring of radius 0.15974,
// so 0.154 at its flats, and between two rings a straight chord that passes at most about
// 0.02 beside the curved centre line where the cube sits: about 0.134 of room whichever way
// the cube is turned against the tube. Its corners lie half edge times the square root of 3
// (0.130) from its centre, so the whole cube stays inside the wall. At the look-at point,
// some 4 to 9 units ahead, it is a small block about a fiftieth of the picture's width;
// smaller trans_position values bring it nearer.
constexpr float half_edge = 0.075f;

struct cube_face {
    float colour[3];
    float normal[3];   // the face's outward axis; the corners follow from it
};

constexpr cube_face faces[] = {
    {{1.0f, 0.25f, 0.2f}, {1, 0, 0}},  {{0.2f, 0.9f, 0.3f}, {-1, 0, 0}}, {{0.25f, 0.4f, 1.0f}, {0, 1, 0}},
    {{1.0f, 0.9f, 0.2f}, {0, -1, 0}},  {{0.9f, 0.3f, 1.0f}, {0, 0, 1}},  {{0.2f, 0.95f, 0.95f}, {0, 0, -1}},
};

void emit_face(const cube_face& face)
{
    // Two axes across the face, in a fixed order, so the corners go round the face.
    const float* n = face.normal;
    const float u[3] = {n[1] != 0 || n[2] != 0 ? 1.0f : 0.0f, n[0] != 0 ? 1.0f : 0.0f, 0.0f};
    const float v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
    constexpr float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    glColor3fv(face.colour);
    for (const auto& c : corners)
        glVertex3f(half_edge * (n[0] + c[0] * u[0] + c[1] * v[0]), half_edge * (n[1] + c[0] * u[1] + c[1] * v[1]),
                   half_edge * (n[2] + c[0] * u[2] + c[1] * v[2]));
}

} // namespace

void qel_draw_child_cube()
{
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glBegin(GL_QUADS);
    for (const auto& face : faces)
        emit_face(face);
    glEnd();
    glPopAttrib();
}
