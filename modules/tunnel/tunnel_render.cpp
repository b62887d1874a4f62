// SPDX-License-Identifier: MIT
// The frame: two passes over the display list from a camera on the path, then the children's
// space further along it. The children are drawn in the state begin_render leaves (matrix mode
// GL_TEXTURE, depth test on with GL_LESS, blending (GL_DST_COLOR, GL_ZERO) on, texgen off,
// white), so end_render restores only the three matrices it pushed.
#include "qel_module_dorvalen_tunnel.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

namespace {

constexpr double field_of_view = 90.0;
constexpr double aspect_ratio = 1.0;
constexpr double near_plane = 0.01;
constexpr double far_plane = 30.0;
constexpr double camera_step = 0.5;
constexpr float look_ahead = 0.5f;
constexpr float path_scale = 5.0f;
constexpr float normal_map_mode = 34065.0f;   // GL_NORMAL_MAP, as glTexGenf takes it

bool texture_usable(qel_param_texture* param)
{
    const qel_texture* texture = param->current_value();
    return texture != nullptr && texture->valid;
}

bool is_zero(const qel_vec3& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

} // namespace

// A frame is skipped, with render_out 0 and nothing pushed, when a texture input is missing or
// invalid, when the tube has not been built, or when a position input is not a finite number.
bool qel_module_dorvalen_tunnel::skip_frame()
{
    if (!texture_usable(tex0) || !texture_usable(tex1) || display_list == 0
        || !std::isfinite(*position->value_at(0)) || !std::isfinite(*trans_position->value_at(0))) {
        render_out->set_value(0, 0);
        return true;
    }
    return false;
}

// Interpolates between the rings numbered by the integer part of the position. Rings 0 and
// 999 have no frame, so where the interpolation gives the zero vector, or the position lies
// outside the rings, the nearest ring with a frame stands in.
qel_vec3 qel_module_dorvalen_tunnel::camera_up(double p, float f) const
{
    if (p < 0.0)
        return ring_up[1];
    if (p >= ring_count - 1)
        return ring_up[ring_count - 2];
    const int k = int(std::floor(p));
    const qel_vec3 up = ring_up[k].scale(1.0f - f).add(ring_up[k + 1].scale(f));
    return is_zero(up) ? ring_up[1] : up;
}

// projection and camera: pushes the projection and the modelview matrix, the camera at path
// position p * 0.5 looking 0.5 ahead; the matrix mode is left GL_MODELVIEW.
void qel_module_dorvalen_tunnel::push_camera(double p)
{
    // projection
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluPerspective(field_of_view, aspect_ratio, near_plane, far_plane);

    // camera
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    path.seek(float(p * camera_step));
    const qel_vec3 eye = path.evaluate().scale(path_scale);
    path.advance(look_ahead);
    const qel_vec3 centre = path.evaluate().scale(path_scale);
    const float f = float(p - std::floor(p));
    const qel_vec3 up = camera_up(p, f);
    gluLookAt(eye.x, eye.y, eye.z, centre.x, centre.y, centre.z, up.x, up.y, up.z);
}

// The two passes, each drawing the tube through `draw` (the display list in a frame); the
// texture matrix pushed for them is popped again and the matrix mode left GL_MODELVIEW.
void qel_module_dorvalen_tunnel::draw_tube_passes(qel_texture& base, qel_texture& detail, const tube_draw& draw)
{
    // base pass: tex0 with generated normal-map coordinates
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glScalef(1.0f, 2.0f, 55.0f);
    glTranslatef(0.5f, 0.5f, 0.0f);
    glTexGenf(GL_S, GL_TEXTURE_GEN_MODE, normal_map_mode);
    glTexGenf(GL_T, GL_TEXTURE_GEN_MODE, normal_map_mode);
    glTexGenf(GL_R, GL_TEXTURE_GEN_MODE, normal_map_mode);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_GEN_R);
    glColor3f(1.0f, 1.0f, 1.0f);
    glEnable(GL_DEPTH_TEST);
    base.bind();
    draw.draw(draw.context);
    base.unbind();

    // between the passes: the mesh's own coordinates, tex1 repeated 160 times along the tube
    glDisable(GL_TEXTURE_CUBE_MAP);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(160.0f, 1.0f, 1.0f);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);

    // detail pass: tex1 multiplied over what the base pass made visible
    glColor3f(1.0f, 1.0f, 1.0f);
    glDepthFunc(GL_LEQUAL);
    detail.bind();
    glEnable(GL_BLEND);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    draw.draw(draw.context);
    detail.unbind();

    // restore
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glDepthFunc(GL_LESS);
    glMatrixMode(GL_MODELVIEW);
}

// Pops what push_camera pushed; the matrix mode is left GL_PROJECTION.
void qel_module_dorvalen_tunnel::pop_camera()
{
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
}

bool qel_module_dorvalen_tunnel::begin_render()
{
    // A begin_render without its end_render: close the earlier frame so the stacks stay even.
    if (matrices_pushed)
        end_render();

    glClear(GL_DEPTH_BUFFER_BIT);
    if (skip_frame())
        return true;
    const double p = *position->value_at(0);
    push_camera(p);
    const tube_draw display_list_draw{[](const void* list) { glCallList(*static_cast<const std::uint32_t*>(list)); },
                                      &display_list};
    draw_tube_passes(*tex0->current_value(), *tex1->current_value(), display_list_draw);

    // child space: trans_position path units ahead of the camera, axes parallel to the tube's
    path.seek(float(p * camera_step));
    path.advance(*trans_position->value_at(0));
    const qel_vec3 child_origin = path.evaluate().scale(path_scale);
    glTranslatef(child_origin.x, child_origin.y, child_origin.z);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();

    matrices_pushed = true;
    render_out->set_value(1, 0);
    return true;
}

// Pops only what the preceding begin_render pushed; after a skipped frame it makes no GL call.
void qel_module_dorvalen_tunnel::end_render()
{
    if (!matrices_pushed)
        return;
    matrices_pushed = false;
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    pop_camera();
}
