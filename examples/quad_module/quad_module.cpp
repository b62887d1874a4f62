// SPDX-License-Identifier: MIT
// render.example.quad: a coloured square that slides from side to side with `position`.
//
// The template a module author starts from: one module class derived from qel_module, its
// descriptor texts, its parameters, and the three entry points. It draws in the space it is
// given: drawn by the host on its own, with identity matrices, that is the whole picture (x
// and y from -1 to 1); drawn as another module's child, the space that module sets up for its
// children. It leaves every bit of GL state it changes as it found it, so it can sit anywhere
// in a host's frame.
#include "qel_module.h"
#include "qel_module_descriptor.h"
#include "qel_param.h"
#include "qel_plugin.h"

#include <GL/gl.h>

#include <cmath>

namespace {

constexpr float half_size = 0.25f;    // of the square, in the space it is drawn in
constexpr float travel = 0.75f;       // how far left and right of that space's origin it goes

// Flat, untextured, unlit, opaque colours, every pixel written: the state the square is drawn in.
void set_own_state()
{
    glActiveTexture(GL_TEXTURE0);   // the unit whose texturing is turned off below
    for (const GLenum capability : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_LIGHTING,
                                    GL_FOG, GL_ALPHA_TEST, GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE, GL_COLOR_LOGIC_OP})
        glDisable(capability);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glShadeModel(GL_SMOOTH);
}

class qel_module_example_quad : public qel_module {
public:
    qel_param_float* position = nullptr;
    qel_param_render* render_out = nullptr;

    void describe(qel_module_descriptor& descriptor) override
    {
        descriptor.module_path = "renderers;example;quad";
        descriptor.summary = "renders a coloured square that follows position";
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
        const float x = travel * float(std::sin(double(p)));

        // A frame may trust nothing but the context, the framebuffer and viewport, the space it
        // is given (the modelview and projection matrices) and room on the matrix stacks: any
        // other state is what the host or the parent module left. So the square saves and sets
        // every piece of state it depends on, and restores it before it returns.
        glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_TRANSFORM_BIT | GL_POLYGON_BIT | GL_LIGHTING_BIT
                     | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
        set_own_state();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glTranslatef(x, 0.0f, 0.0f);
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

        // Nothing is left pushed, so the host has nothing to undo in end_render.
        render_out->set_value(1, 0);
        return true;
    }
};

} // namespace

std::int32_t get_num_modules()
{
    return 1;
}

qel_module* create_new_module(std::int32_t index)
{
    return index == 0 ? new qel_module_example_quad() : nullptr;
}

void destroy_module(qel_module* module, std::int32_t index)
{
    if (module != nullptr && index == 0)
        delete module;
}
