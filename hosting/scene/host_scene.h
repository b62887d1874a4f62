// Everything qel-host puts around one module to show it: the plug-in and the driven module,
// the two textures it supplies (files or the built-in ones) and the built-in child. Shared by
// every command that draws, whatever context it draws into.
//
// Life: construct (no GL: loads the plug-in, creates the module, checks its spec texts, reads
// the texture files), start() once with the GL context current (uploads the textures, sets
// the inputs, prepare), then draw() per frame, and destroy with the context still current
// (the module and its parameters go first, then the GL textures, then the library).
#pragma once

#include "scene/gl_texture.h"
#include "loading/module_session.h"
#include "loading/plugin_library.h"
#include "scene/rgba_image.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

enum class qel_child_kind { none, cube };

struct qel_scene_settings {
    std::string plugin_path;
    std::int32_t module_index = 0;
    std::string tex0_file;                  // empty: the built-in base texture
    std::string tex1_file;                  // empty: the built-in detail texture
    qel_child_kind child = qel_child_kind::cube;
    std::optional<float> trans_position;    // none: the module's own first value
    bool position_required = false;         // the user asked for positions explicitly
};

class qel_host_scene {
public:
    // Throws qel_host_failure: exit code 2 for a module index the plug-in does not have, 1
    // for everything else (plug-in, spec texts, texture files, missing inputs).
    explicit qel_host_scene(const qel_scene_settings& settings);
    ~qel_host_scene();

    qel_host_scene(const qel_host_scene&) = delete;
    qel_host_scene& operator=(const qel_host_scene&) = delete;

    void start();
    // Clears colour and depth, sets `position` (when the module has that input) and renders
    // one frame with the child. Returns whether the module drew.
    bool draw(float position);

    // For hosts that change the picture while it runs, after start(). A texture shown off
    // leaves its input a valid handle without a GL texture: the module then draws that pass
    // untextured (white) instead of skipping the frame. Slot 0 is tex0, 1 is tex1.
    void show_texture(int slot, bool shown);
    void set_child(qel_child_kind child) { settings_.child = child; }

    qel_module_session& session() { return *session_; }

private:
    qel_scene_settings settings_;
    qel_rgba_image tex0_image_;
    qel_rgba_image tex1_image_;
    std::unique_ptr<qel_module_session> session_;
    std::unique_ptr<qel_gl_texture> tex0_;
    std::unique_ptr<qel_gl_texture> tex1_;
    // Found once: a frame sets it without looking it up by name. None when the module has no
    // float input `position`.
    qel_param_float* position_ = nullptr;
};
