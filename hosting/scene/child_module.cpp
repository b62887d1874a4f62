// SPDX-License-Identifier: MIT
#include "scene/child_module.h"

#include "engine_conventions.h"

// Wraps one module session as a child: the constructor opens it and looks up the position input
// once, start() hands over both textures before preparing, and draw() then renders a frame per
// call.
qel_child_module::qel_child_module(const std::string& plugin_path, std::int32_t module_index,
                                   const std::string& label)
{
    session_ = qel_open_module_session(plugin_path, module_index, label);
    session_->require_consistent_specs();
    // May be null, so draw() tests it before each use.
    position_ = session_->find_input<qel_param_float>(qel_position_input);
}

void qel_child_module::start(const qel_texture& tex0, const qel_texture& tex1)
{
    set_texture(qel_base_texture_input, tex0);
    set_texture(qel_detail_texture_input, tex1);
    session_->prepare();
}

void qel_child_module::set_texture(std::string_view name, const qel_texture& texture)
{
    session_->set_texture(std::string(name), texture);
}

void qel_child_module::draw(float position)
{
    if (position_ != nullptr)
        position_->set_value(position, 0);
    // A false result is only counted, not thrown, so the parent's frame carries on.
    if (!session_->render_frame(nullptr))
        ++frames_not_drawn_;
}
