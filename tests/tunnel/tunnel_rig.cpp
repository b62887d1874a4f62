// SPDX-License-Identifier: MIT
#include "tunnel_rig.h"

#include "loading/param_lists.h"

// Drives a tunnel module through its parameters: construction has the module create them into the
// two lists, and the setters then write through the module's own pointers to them.
tunnel_rig::tunnel_rig()
    : module_(std::make_unique<qel_module_dorvalen_tunnel>())
{
    module_->create_parameters(inputs_, outputs_);
}

tunnel_rig::~tunnel_rig()
{
    // The module goes first, while the parameters it points to still exist.
    module_.reset();
    qel_delete_params(inputs_);
    qel_delete_params(outputs_);
}

void tunnel_rig::set_textures(const qel_texture& base, const qel_texture& detail)
{
    module_->tex0->set_value(base, 0);
    module_->tex1->set_value(detail, 0);
}

void tunnel_rig::set_position(float position)
{
    module_->position->set_value(position, 0);
}

void tunnel_rig::set_trans_position(float trans_position)
{
    module_->trans_position->set_value(trans_position, 0);
}

int tunnel_rig::render_out()
{
    const int* value = module_->render_out->current_value();
    return value == nullptr ? -1 : *value;
}
