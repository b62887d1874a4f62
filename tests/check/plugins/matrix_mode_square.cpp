// SPDX-License-Identifier: MIT
// Test plug-in: the example square as an author might change it, with the matrix mode left
// unset and a turn added after the slide. It sets and saves every other piece of state it
// uses, as the example does. At position 0 its transform is the identity, so whatever matrix
// is current it draws the example's picture; at other positions, as a child of a parent that
// leaves the matrix mode GL_TEXTURE (the tunnel), the slide and the turn go to the texture
// matrix and the square stays still: the children tests name the matrix mode there.
#include "qel_module.h"
#include "qel_module_descriptor.h"
#include "qel_param.h"
#include "qel_plugin.h"

#include <GL/gl.h>

#include <cmath>

namespace {

constexpr float half_size = 0.25f;
constexpr float travel = 0.75f;

void set_own_state()
{
    glActiveTexture(GL_TEXTURE0);
    for (const GLenum capability : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_LIGHTING,
                                    GL_FOG, GL_ALPHA_TEST, GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE, GL_COLOR_LOGIC_OP})
        glDisable(capability);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glShadeModel(GL_SMOOTH);
}

class matrix_mode_square : public qel_module {
public:
    qel_param_float* position = nullptr;
    qel_param_render* render_out = nullptr;

    void describe(qel_module_descriptor& descriptor) override
    {
        descriptor.module_path = "tests;check;matrix_mode_square";
        descriptor.summary = "the example square, turning, transformed on whatever matrix is current";
        descriptor.input_spec = "position:float";
        descriptor.output_spec = "render_out:render";
        descriptor.component_kind = "render";
    }

    void create_parameters(qel_param_list& inputs, qel_param_list& outputs) override
    {
        ready = true;
        position = static_cast<qel_param_float*>(inputs.create(param_float, "position", false, false));
        position->set_value(0.0f, 0);
        render_out = static_cast<qel_param_render*>(outputs.create(param_render, "render_out", false, false));
        render_out->set_value(0, 0);
    }

    bool begin_render() override
    {
        const float p = *position->value_at(0);
        if (!std::isfinite(p)) {
            render_out->set_value(0, 0);
            return true;
        }
        const float x = travel * float(std::sin(double(p)));
        glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_TRANSFORM_BIT | GL_POLYGON_BIT | GL_LIGHTING_BIT
                     | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
        set_own_state();
        // The fault: no glMatrixMode(GL_MODELVIEW) here.
        glPushMatrix();
        glTranslatef(x, 0.0f, 0.0f);
        glRotatef(30.0f * p, 0.0f, 0.0f, 1.0f);
        glBegin(GL_QUADS);
        glColor3f(1.0f, 0.5f, 0.1f);
        glVertex2f(-half_size, -half_size);
        glColor3f(0.9f, 0.9f, 0.2f);
        glVertex2f(half_size, -half_size);
        glColor3f(0.2f, 0.6f, 1.0f);
        glVertex2f(half_size, half_size);
        glColor3f(0.8f, 0.2f, 0.9f);
        glVertex2f(-half_size, half_size);
        glEnd();
        glPopMatrix();
        glPopAttrib();
        render_out->set_value(1, 0);
        return true;
    }
};

} // namespace

std::int32_t get_num_modules() { return 1; }

qel_module* create_new_module(std::int32_t index) { return index == 0 ? new matrix_mode_square() : nullptr; }

void destroy_module(qel_module* module, std::int32_t index)
{
    if (module != nullptr && index == 0)
        delete module;
}
