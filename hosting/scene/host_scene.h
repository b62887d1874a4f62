// Everything qel-host puts around one module to show it: the plug-in and the driven module,
// the two textures it supplies (files or the built-in ones) and its child, the built-in cube
// or a module of a plug-in, drawn in the module's child space. A module without a render
// input has no child space, and no child is drawn for it. Shared by every command that draws,
// whatever context it draws into.
//
// Life: construct (no GL: loads the plug-in, creates the module, checks its spec texts and
// the texture files' headers), start() once with the GL context current (reads the texture
// files, refusing from its header a picture beyond GL's limit, uploads the textures, sets
// the inputs, prepare), then draw() per frame, and destroy with the context still current
// (the module and its parameters go first, then the GL textures, then the library).
#pragma once

#include "scene/child_module.h"
#include "scene/gl_texture.h"
#include "loading/module_session.h"
#include "loading/plugin_library.h"
#include "scene/rgba_image.h"
#include "scene/scene_frame.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What is drawn in the module's child space: nothing, the built-in cube, or a module of a
// plug-in (qel_child_module).
enum class qel_child_kind { none, cube, module };

// A value for one more input of the module, by name: a number held or animated over the run
// (float and int inputs), or a PNG file (texture inputs). The front end has checked the name
// and type against the module's parameters.
struct qel_input_value {
    std::string name;
    std::string label;              // what the user gave, for messages ("--set speed=0:3")
    std::int32_t type_code = 0;     // param_float, param_int or param_texture
    double from = 0.0;              // at the first frame
    double to = 0.0;                // at the last frame; equal to from: held still
    std::string file;               // a texture input's PNG file

    bool animated() const { return type_code != param_texture && from != to; }
};

struct qel_scene_settings {
    std::string plugin_path;
    std::int32_t module_index = 0;
    std::string tex0_file;                  // empty: the built-in base texture
    std::string tex1_file;                  // empty: the built-in detail texture
    std::string tex0_label = "--tex0";      // how the user gave the files, for messages
    std::string tex1_label = "--tex1";
    qel_child_kind child = qel_child_kind::cube;
    std::string child_plugin_path;          // the child's plug-in, for qel_child_kind::module
    std::int32_t child_module_index = 0;    // and its module class
    std::string child_option = "--child";   // how the child was asked for, for messages
    std::optional<float> trans_position;    // none: the module's own first value
    // The user gave trans_position: a module without it is refused. Otherwise a value here is
    // the front end's default, set only where the module has the input.
    bool trans_position_required = false;
    std::string trans_position_label = "--trans-position";
    bool position_required = false;         // the user asked for positions explicitly
    std::string position_label = "--position";
};

class qel_host_scene {
public:
    // Throws qel_host_failure: exit code 2 for a module index the plug-in (or the child's) does
    // not have, 1 for everything else (plug-ins, spec texts, texture files, missing inputs).
    explicit qel_host_scene(const qel_scene_settings& settings);
    ~qel_host_scene();

    qel_host_scene(const qel_host_scene&) = delete;
    qel_host_scene& operator=(const qel_host_scene&) = delete;

    // Before start(): more inputs to set (see qel_input_value). Reads the texture files now,
    // throwing qel_host_failure (exit code 1) naming one that cannot be read. Values for tex0
    // and tex1 take the place of their textures. An input named twice keeps the last value.
    void set_inputs(const std::vector<qel_input_value>& values);
    // Whether any input set by set_inputs changes over the run.
    bool animates_inputs() const;

    void start();
    // Clears colour and depth, sets `position` (when the module has that input; the child
    // module's too) and the animated inputs at `progress` (0 at the first frame, 1 at the last)
    // and renders one frame with the child. Returns whether the module drew.
    bool draw(float position, double progress = 0.0);

    // For hosts that change the picture while it runs, after start(). A texture shown off
    // leaves its input a valid handle without a GL texture: the module then draws that pass
    // untextured (white) instead of skipping the frame. Slot 0 is tex0, 1 is tex1.
    void show_texture(int slot, bool shown);
    void set_child(qel_child_kind child) { settings_.child = child; }

    qel_module_session& session() { return *session_; }
    // Whether draw() sets the module's position (it has a float input position that no
    // set_inputs value took over).
    bool position_driven() const { return position_ != nullptr; }
    // Whether the module has a render input, and so a space in which a child is drawn.
    bool has_child_space() const { return has_child_space_; }
    // The child module, when one was asked for and the module has a child space.
    qel_child_module* child_module() { return child_module_.get(); }

private:
    struct extra_texture {
        std::string name;
        std::string file;                       // read in start()
        std::unique_ptr<qel_gl_texture> texture;
    };
    struct number_input {
        qel_module_param_abs* param;            // float or int, found once
        double from;
        double to;
    };
    void set_number(const number_input& input, double progress);

    qel_scene_settings settings_;
    qel_rgba_image tex0_image_;
    qel_rgba_image tex1_image_;
    std::unique_ptr<qel_module_session> session_;
    std::unique_ptr<qel_gl_texture> tex0_;
    std::unique_ptr<qel_gl_texture> tex1_;
    // Found once: a frame sets it without looking it up by name. None when the module has no
    // float input `position`.
    qel_param_float* position_ = nullptr;
    std::vector<number_input> numbers_;
    std::vector<extra_texture> textures_;
    // The module's position input whether or not draw() sets it, for the child to follow.
    qel_param_float* module_position_ = nullptr;
    bool has_child_space_ = false;
    std::unique_ptr<qel_child_module> child_module_;
    // Made once, so that a frame hands the session no new callable.
    std::function<void()> draw_child_module_;
    float frame_position_ = 0.0f;
};
