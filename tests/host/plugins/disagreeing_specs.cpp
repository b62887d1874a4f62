// SPDX-License-Identifier: MIT
// A plug-in whose module classes each describe their parameters wrongly in one way: the
// descriptor's input_spec or output_spec disagrees with the parameters create_parameters makes.
//
//   class 0: input_spec gives "level" the type word float; the parameter is a render one
//   class 1: input_spec lists "speed", which is never created
//   class 2: output_spec leaves out the output "render_out"
//   class 3: input_spec ends with a ','
#include "qel_module.h"
#include "qel_module_descriptor.h"
#include "qel_param.h"
#include "qel_plugin.h"

namespace {

constexpr std::int32_t class_count = 4;

class qel_module_test_disagreeing : public qel_module {
public:
    explicit qel_module_test_disagreeing(std::int32_t kind) : kind_(kind) {}

    void describe(qel_module_descriptor& descriptor) override
    {
        static const char* const input_specs[class_count] = {
            "level:float", "level:render,speed:float", "level:render", "level:render,"};
        static const char* const output_specs[class_count] = {
            "render_out:render", "render_out:render", "", "render_out:render"};
        descriptor.module_path = "tests;disagreeing";
        descriptor.summary = "describes its parameters wrongly";
        descriptor.input_spec = input_specs[kind_];
        descriptor.output_spec = output_specs[kind_];
        descriptor.component_kind = "render";
    }

    void create_parameters(qel_param_list& inputs, qel_param_list& outputs) override
    {
        ready = true;
        inputs.create(param_render, "level", false, false);
        auto* render_out = outputs.create<qel_param_render>("render_out");
        render_out->set_value(0, 0);
    }

private:
    std::int32_t kind_;
};

} // namespace

std::int32_t get_num_modules()
{
    return class_count;
}

qel_module* create_new_module(std::int32_t index)
{
    return index >= 0 && index < class_count ? new qel_module_test_disagreeing(index) : nullptr;
}

void destroy_module(qel_module* module, std::int32_t index)
{
    if (module != nullptr && index >= 0 && index < class_count)
        delete module;
}
