// SPDX-License-Identifier: MIT
// The module the faulty test plug-ins start from: a square at `position` that keeps every rule
// a host relies on. Each faulty plug-in derives from it and breaks one rule, so that what
// qel-host check reports about it is that rule alone.
//
// begin_render sets the state it draws in (saved and restored around the square), pushes the
// projection and modelview matrices, draws and says so through render_out; end_render pops them, and only when begin_render pushed. A non-finite position
// skips the frame with nothing pushed.
#pragma once

#include "qel_module.h"
#include "qel_module_descriptor.h"
#include "qel_param.h"
#include "qel_plugin.h"

#include <GL/gl.h>

#include <cmath>

class qel_test_sound_module : public qel_module {
public:
    qel_param_float* position = nullptr;
    qel_param_render* render_out = nullptr;

    void describe(qel_module_descriptor& descriptor) override
    {
        descriptor.module_path = "tests;check;square";
        descriptor.summary = "a square at position, for the validator's tests";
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

    bool prepare() override { return true; }

    bool begin_render() override
    {
        const float p = *position->value_at(0);
        if (!std::isfinite(p) || pushed_) {
            render_out->set_value(pushed_ ? 1 : 0, 0);
            return true;
        }
        glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_TRANSFORM_BIT | GL_POLYGON_BIT | GL_LIGHTING_BIT
                     | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
        glActiveTexture(GL_TEXTURE0);
        for (const GLenum capability : {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_LIGHTING,
                                        GL_FOG, GL_ALPHA_TEST, GL_DEPTH_TEST, GL_BLEND, GL_CULL_FACE, GL_COLOR_LOGIC_OP})
            glDisable(capability);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        draw_square(0.5f * float(std::sin(double(p))), shade());
        glPopAttrib();
        pushed_ = true;
        render_out->set_value(1, 0);
        return true;
    }

    void end_render() override
    {
        if (!pushed_)
            return;
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        pushed_ = false;
    }

protected:
    // The grey of the square; the same for every instance here.
    virtual float shade() const { return 0.8f; }

    static void draw_square(float x, float grey)
    {
        glBegin(GL_QUADS);
        glColor3f(grey, grey, grey);
        glVertex2f(x - 0.25f, -0.25f);
        glVertex2f(x + 0.25f, -0.25f);
        glVertex2f(x + 0.25f, 0.25f);
        glVertex2f(x - 0.25f, 0.25f);
        glEnd();
        glColor3f(1.0f, 1.0f, 1.0f);
    }

    bool pushed_ = false;
};

// The three entry points of a plug-in of one module class, `module_class`.
#define QEL_TEST_PLUGIN_ENTRY_POINTS(module_class)                                                  \
    std::int32_t get_num_modules() { return 1; }                                                    \
    qel_module* create_new_module(std::int32_t index) { return index == 0 ? new module_class() : nullptr; } \
    void destroy_module(qel_module* module, std::int32_t index)                                     \
    {                                                                                               \
        if (module != nullptr && index == 0)                                                        \
            delete module;                                                                          \
    }
