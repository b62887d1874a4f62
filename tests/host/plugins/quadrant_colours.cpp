// SPDX-License-Identifier: MIT
// A plug-in whose one module clears the four quarters of the picture to four colours: red
// top left, green top right, blue bottom left, white bottom right. A picture with a known top
// and left, for checking the orientation of what a host writes.
#include "qel_module.h"
#include "qel_module_descriptor.h"
#include "qel_param.h"
#include "qel_plugin.h"

#include <GL/gl.h>

namespace {

struct quarter {
    int column;   // 0 left, 1 right
    int row;      // 0 bottom, 1 top, as GL counts
    float red, green, blue;
};

constexpr quarter quarters[] = {
    {0, 1, 1.0f, 0.0f, 0.0f},
    {1, 1, 0.0f, 1.0f, 0.0f},
    {0, 0, 0.0f, 0.0f, 1.0f},
    {1, 0, 1.0f, 1.0f, 1.0f},
};

class qel_module_test_quadrants : public qel_module {
public:
    qel_param_render* render_out = nullptr;

    void describe(qel_module_descriptor& descriptor) override
    {
        descriptor.module_path = "tests;quadrants";
        descriptor.summary = "clears the quarters of the picture to four colours";
        descriptor.input_spec = "";
        descriptor.output_spec = "render_out:render";
        descriptor.component_kind = "render";
    }

    void create_parameters(qel_param_list&, qel_param_list& outputs) override
    {
        ready = true;
        render_out = outputs.create<qel_param_render>("render_out");
        render_out->set_value(0, 0);
    }

    bool begin_render() override
    {
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        const int half_width = viewport[2] / 2;
        const int half_height = viewport[3] / 2;
        GLfloat clear_colour[4] = {};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear_colour);
        glPushAttrib(GL_SCISSOR_BIT);
        glEnable(GL_SCISSOR_TEST);
        for (const quarter& q : quarters) {
            glScissor(viewport[0] + q.column * half_width, viewport[1] + q.row * half_height,
                      q.column == 0 ? half_width : viewport[2] - half_width,
                      q.row == 0 ? half_height : viewport[3] - half_height);
            glClearColor(q.red, q.green, q.blue, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glPopAttrib();
        glClearColor(clear_colour[0], clear_colour[1], clear_colour[2], clear_colour[3]);
        render_out->set_value(1, 0);   // drawn; nothing left pushed for end_render to undo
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
    return index == 0 ? new qel_module_test_quadrants() : nullptr;
}

void destroy_module(qel_module* module, std::int32_t index)
{
    if (module != nullptr && index == 0)
        delete module;
}
