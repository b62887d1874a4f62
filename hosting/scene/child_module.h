// SPDX-License-Identifier: MIT
// A module of a plug-in drawn as another module's child, the way the engine renders what is
// connected to a module's render input.
//
// It is driven like any module (created, described, given its parameters, prepared with the
// GL context current) and, per frame, drawn between its parent's begin_render and end_render:
// its own begin_render, then its end_render only when its render output says it drew. Nothing
// is connected to its own render input. Its `position` input, when it has one, follows the
// parent's; its texture inputs, when it has them, get the parent's textures. It inherits the
// GL state the parent leaves for its children as it is: matrices, matrix mode, depth test and
// function, blending and its function, and the rest.
//
// Thread: the scene's. Owns: its module session (and so its plug-in).
// Throws: qel_failure, as the scene does; a module class the plug-in does not offer is a
//   bad_request whose message starts with the caller's label.
// Order: start() once with the context current, before the first draw(); destroyed before the
//   textures it was given.
#pragma once

#include "loading/module_session.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class qel_child_module {
public:
    // Loads the plug-in and creates module class `module_index` of it; `label` is how the
    // front end names this child in messages.
    qel_child_module(const std::string& plugin_path, std::int32_t module_index, const std::string& label);

    qel_child_module(const qel_child_module&) = delete;
    qel_child_module& operator=(const qel_child_module&) = delete;

    // With the GL context current: the textures (when it has tex0 and tex1), then prepare.
    void start(const qel_texture& tex0, const qel_texture& tex1);
    // Sets a texture input when it has it.
    void set_texture(std::string_view name, const qel_texture& texture);
    // One frame inside the parent's child space, with the parent's position.
    void draw(float position);

    std::int64_t frames_not_drawn() const { return frames_not_drawn_; }
    qel_module_session& session() { return *session_; }

private:
    std::unique_ptr<qel_module_session> session_;
    qel_param_float* position_ = nullptr;
    std::int64_t frames_not_drawn_ = 0;
};
