// SPDX-License-Identifier: MIT
#include "qel_module_dorvalen_tunnel.h"

#include "qel_module_descriptor.h"

// The arrays are zeroed by qel_vec3's own initialisers; the path starts empty.
qel_module_dorvalen_tunnel::qel_module_dorvalen_tunnel() = default;

// The parameters belong to the host's lists and the display list to the host's GL context,
// which need not be current here: neither is deleted.
qel_module_dorvalen_tunnel::~qel_module_dorvalen_tunnel() = default;

void qel_module_dorvalen_tunnel::describe(qel_module_descriptor& descriptor)
{
    descriptor.module_path = "renderers;dorvalen;tunnel";
    descriptor.summary = "renders a tunnel";
    descriptor.input_spec = "render_in:render,position:float,trans_position:float,tex0:texture,tex1:texture";
    descriptor.output_spec = "render_out:render";
    descriptor.component_kind = "render";
}

// The creation order is the order of the host's input list; it differs from input_spec's.
void qel_module_dorvalen_tunnel::create_parameters(qel_param_list& inputs, qel_param_list& outputs)
{
    ready = true;
    position = inputs.create<qel_param_float>("position");
    position->set_value(0.0f, 0);
    trans_position = inputs.create<qel_param_float>("trans_position");
    trans_position->set_value(0.5f, 0);
    render_in = inputs.create<qel_param_render>("render_in");
    tex0 = inputs.create<qel_param_texture>("tex0");
    tex1 = inputs.create<qel_param_texture>("tex1");
    render_out = outputs.create<qel_param_render>("render_out");
    render_out->set_value(0, 0);
}
