// SPDX-License-Identifier: MIT
// Test plug-in: a module written to what the guide once said a frame may assume (matrix mode
// GL_MODELVIEW, blending off, depth test off). It saves only the current colour, then pushes
// the matrix of whatever mode it finds, turns and shrinks the square and draws. Alone it is
// right; as the tunnel's child (matrix mode GL_TEXTURE, blending (GL_DST_COLOR, GL_ZERO)) it
// neither turns nor shrinks and is drawn darkened. children.tunnel_state names those two.
#include "qel_module.h"
#include "qel_module_descriptor.h"
#include "qel_param.h"
#include "qel_plugin.h"

#include <GL/gl.h>

#include <cmath>

namespace {

class guide_module : public qel_module {
public:
    qel_param_float* position = nullptr;
    qel_param_render* render_out = nullptr;

    void describe(qel_module_descriptor& descriptor) override
    {
        descriptor.module_path = "tests;check;guide_square";
        descriptor.summary = "a turning square that trusts the state it finds";
        descriptor.input_spec = "position:float";
        descriptor.output_spec = "render_out:render";
        descriptor.component_kind = "render";
    }

    void create_parameters(qel_param_list& inputs, qel_param_list& outputs) override
    {
        ready = true;
        position = inputs.create<qel_param_float>("position");
        position->set_value(0.0f, 0);
        render_out = outputs.create<qel_param_render>("render_out");
        render_out->set_value(0, 0);
    }

    bool begin_render() override
    {
        const float p = *position->value_at(0);
        if (!std::isfinite(p)) {
            render_out->set_value(0, 0);
            return true;
        }
        glPushAttrib(GL_CURRENT_BIT);
        glPushMatrix();
        glRotatef(30.0f + 45.0f * float(std::sin(double(p))), 0.0f, 0.0f, 1.0f);
        glScalef(0.6f, 0.6f, 0.6f);
        glBegin(GL_QUADS);
        glColor3f(1.0f, 0.5f, 0.1f);
        glVertex2f(-0.5f, -0.5f);
        glColor3f(0.9f, 0.9f, 0.2f);
        glVertex2f(0.5f, -0.5f);
        glColor3f(0.2f, 0.6f, 1.0f);
        glVertex2f(0.5f, 0.5f);
        glColor3f(0.8f, 0.2f, 0.9f);
        glVertex2f(-0.5f, 0.5f);
        glEnd();
        glPopMatrix();
        glPopAttrib();
        render_out->set_value(1, 0);
        return true;
    }
};

} // namespace

std::int32_t get_num_modules() { return 1; }

qel_module* create_new_module(std::int32_t index) { return index == 0 ? new guide_module() : nullptr; }

void destroy_module(qel_module* module, std::int32_t index)
{
    if (module != nullptr && index == 0)
        delete module;
}
