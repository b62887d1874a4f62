// SPDX-License-Identifier: MIT
// A plug-in with one input of each kind --set sets (float, int, float3, float4, texture)
// beside position and a render input it does not take, that writes each frame's values to the
// file named by QEL_TEST_CALL_LOG: "frame gain G count C tint R,G,B corner X,Y,Z,W pattern WxH"
// (pattern "none" without a texture).
#include "qel_module.h"
#include "qel_module_descriptor.h"
#include "qel_param.h"
#include "qel_plugin.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Logs the input values it holds at each begin_render, so that a test can compare them with what
// the host was told to set. create_parameters makes the inputs and keeps their pointers in the
// fields; begin_render reads through those pointers, so with a log named it needs
// create_parameters to have run first. Without a log that can be opened, a frame does nothing and
// still succeeds.
class qel_module_test_input_echo : public qel_module {
public:
    qel_param_float* position = nullptr;
    qel_param_float* gain = nullptr;
    qel_param_int* count = nullptr;
    qel_param_float3* tint = nullptr;
    qel_param_float4* corner = nullptr;
    qel_param_texture* pattern = nullptr;
    qel_param_render* render_in = nullptr;

    void describe(qel_module_descriptor& descriptor) override
    {
        descriptor.module_path = "tests;input_echo";
        descriptor.summary = "writes down the inputs it is given";
        // Names, types and order match the create calls in create_parameters; change both
        // together.
        descriptor.input_spec = "position:float,gain:float,count:int,tint:float3,corner:float4,pattern:texture,render_in:render";
        descriptor.output_spec = "";
        descriptor.component_kind = "render";
    }

    void create_parameters(qel_param_list& inputs, qel_param_list&) override
    {
        position = inputs.create<qel_param_float>("position");
        position->set_value(0.0f, 0);
        gain = inputs.create<qel_param_float>("gain");
        gain->set_value(1.0f, 0);
        count = inputs.create<qel_param_int>("count");
        count->set_value(0, 0);
        tint = inputs.create<qel_param_float3>("tint");
        for (int i = 0; i < 3; ++i)
            tint->set_value(0.5f, i);
        corner = inputs.create<qel_param_float4>("corner");
        // Each component defaults to its own index, 0,1,2,3, so a swapped component shows in the
        // log.
        for (int i = 0; i < 4; ++i)
            corner->set_value(float(i), i);
        pattern = inputs.create<qel_param_texture>("pattern");
        render_in = inputs.create<qel_param_render>("render_in");
    }

    bool prepare() override { return true; }

    bool begin_render() override
    {
        const char* path = std::getenv("QEL_TEST_CALL_LOG");
        // Append mode keeps earlier frames' lines, and closing the file on every call gets each
        // line out before the next frame.
        std::FILE* file = path != nullptr ? std::fopen(path, "a") : nullptr;
        if (file == nullptr)
            return true;
        const float* t = tint->value_at(0);
        const float* c = corner->value_at(0);
        // Leaves the line open for the pattern branch to finish. Untouched defaults give "frame
        // gain 1 count 0 tint 0.5,0.5,0.5 corner 0,1,2,3 pattern none".
        std::fprintf(file, "frame gain %g count %d tint %g,%g,%g corner %g,%g,%g,%g pattern ", double(*gain->value_at(0)),
                     *count->value_at(0), double(t[0]), double(t[1]), double(t[2]), double(c[0]), double(c[1]),
                     double(c[2]), double(c[3]));
        const qel_texture* texture = pattern->current_value();
        // A texture that is present but not valid is logged as none too, its size unread.
        if (texture != nullptr && texture->valid)
            std::fprintf(file, "%gx%g\n", double(texture->texture_info.size_x), double(texture->texture_info.size_y));
        else
            std::fprintf(file, "none\n");
        std::fclose(file);
        return true;
    }

    void end_render() override {}
};

} // namespace

QEL_PLUGIN_EXPORT std::int32_t get_num_modules()
{
    return 1;
}

QEL_PLUGIN_EXPORT qel_module* create_new_module(std::int32_t index)
{
    return index == 0 ? new qel_module_test_input_echo : nullptr;
}

QEL_PLUGIN_EXPORT void destroy_module(qel_module* module, std::int32_t index)
{
    // A null module needs no test, since deleting null does nothing.
    if (index == 0)
        delete module;
}
