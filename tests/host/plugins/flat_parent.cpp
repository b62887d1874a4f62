// SPDX-License-Identifier: MIT
// A plug-in whose module has a render input and a child space that is simple to predict: with
// identity projection, the child's origin at (0.5, -0.25) of the [-1, 1] picture and its unit
// half a picture half-width. It draws nothing itself, and writes down its begin_render and
// end_render to the file named by QEL_TEST_CALL_LOG, as the call recorder does, so that a log
// shared with a child shows how the two nest.
#include "qel_module.h"
#include "qel_module_descriptor.h"
#include "qel_param.h"
#include "qel_plugin.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>

namespace {

void log_line(const char* line)
{
    const char* path = std::getenv("QEL_TEST_CALL_LOG");
    if (path == nullptr)
        return;
    if (std::FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line);
        std::fclose(file);
    }
}

class qel_module_test_flat_parent : public qel_module {
public:
    qel_param_render* render_in = nullptr;
    qel_param_float* position = nullptr;
    qel_param_render* render_out = nullptr;

    void describe(qel_module_descriptor& descriptor) override
    {
        descriptor.module_path = "tests;flat_parent";
        descriptor.summary = "a child space at (0.5, -0.25), half size";
        descriptor.input_spec = "render_in:render,position:float";
        descriptor.output_spec = "render_out:render";
        descriptor.component_kind = "render";
    }

    void create_parameters(qel_param_list& inputs, qel_param_list& outputs) override
    {
        render_in = inputs.create<qel_param_render>("render_in");
        position = inputs.create<qel_param_float>("position");
        position->set_value(0.0f, 0);
        render_out = outputs.create<qel_param_render>("render_out");
        render_out->set_value(0, 0);
    }

    bool begin_render() override
    {
        log_line("parent begin_render");
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glTranslatef(0.5f, -0.25f, 0.0f);
        glScalef(0.5f, 0.5f, 1.0f);
        render_out->set_value(1, 0);
        return true;
    }

    void end_render() override
    {
        log_line("parent end_render");
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
};

} // namespace

std::int32_t get_num_modules()
{
    return 1;
}

qel_module* create_new_module(std::int32_t index)
{
    return index == 0 ? new qel_module_test_flat_parent() : nullptr;
}

void destroy_module(qel_module* module, std::int32_t index)
{
    if (module != nullptr && index == 0)
        delete module;
}
