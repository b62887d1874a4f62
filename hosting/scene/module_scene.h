// SPDX-License-Identifier: MIT
// The scene around one module, the one door every front end goes through to a module: the
// plug-in opened, the module created, described and given its parameters, its spec texts
// checked, its inputs given from one list of named values (scene/input_value.h), its
// textures (files, built-in pictures or the front end's own), its child (nothing, the
// built-in cube or a module of a plug-in drawn in its child space; a module without a render
// input has no child space and gets none), prepared and driven frame by frame.
//
// Thread: made, used and destroyed on one thread; from upload() on, with the GL context
//   current there.
// Owns: the module session (and through it the library), the GL textures it made, the child.
// Throws: qel_failure: bad_request for a module class the plug-in does not offer (the
//   message starts with the caller's label for it) or a name set_number() was not given;
//   plugin for a plug-in that cannot be used, spec texts that disagree, a required input the
//   module lacks (named with the value's label); file for a texture file; gl for GL.
// Order: construct (no GL), set_inputs(), upload() and prepare() (or start(), both) with the
//   context current, then per frame the live setters and draw(); destroy with the context
//   still current: the child, the module and its parameters, then the textures, then the
//   library. A front end that judges the module (check) prepares it through session() and
//   watches each draw() through the session's frame observer (loading/frame_observer.h).
#pragma once

#include "loading/module_session.h"
#include "scene/child_module.h"
#include "scene/gl_texture.h"
#include "scene/input_value.h"
#include "scene/rgba_image.h"
#include "scene/scene_frame.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class qel_child_kind { none, cube, module };

struct qel_scene_settings {
    std::string plugin_path;
    std::int32_t module_index = 0;
    std::string module_label;                // how the caller names the module class asked for
    // Off for a front end that reports the spec texts' problems itself (check).
    bool require_consistent_specs = true;
    qel_child_kind child = qel_child_kind::cube;
    std::string child_plugin_path;           // the child's plug-in, for qel_child_kind::module
    std::int32_t child_module_index = 0;     // and its module class
    std::string child_label;                 // how the caller names the child
};

class qel_scene {
public:
    explicit qel_scene(const qel_scene_settings& settings);
    ~qel_scene();

    qel_scene(const qel_scene&) = delete;
    qel_scene& operator=(const qel_scene&) = delete;

    // Before upload(): each value checked against the inputs of the module, or of the child
    // module for a value for the child (a number needs a float or int input, a vector of 3 a
    // float3 and of 4 a float4 input, a texture a texture input); a texture file's header
    // read. A name given twice keeps the last value, in the place of the first. A value for
    // the child where there is no child module, or for the child's position (which follows the
    // module's), is a bad_request. The child's texture inputs it is given replace the module's
    // textures it would otherwise get.
    void set_inputs(const std::vector<qel_input_value>& values);
    // Whether any number given changes over the run.
    bool animates_inputs() const;
    // Whether the module has an input of that name (of any type).
    bool has_input(std::string_view name);

    // With the context current: every texture given made (a file's picture refused from its
    // header beyond GL's limit) and handed to the module where it has the input, every number
    // at its first value.
    void upload();
    // The module's prepare (once), then the child's textures and prepare.
    void prepare();
    void start()
    {
        upload();
        prepare();
    }

    // Into the bound framebuffer, of the frame's size: the scissor test off, the host's frame
    // state, the whole frame's colour and depth cleared, the viewport of the picture under the
    // frame's fit (scene/scene_frame.h), the animated numbers at `progress` (0 at the first
    // frame, 1 at the last), one frame with the child. Returns whether the module drew.
    bool draw(const qel_frame_view& frame, double progress = 0.0);
    // The same into the viewport the front end set, the scissor test as it left it: for a
    // front end that judges the module at viewports of its own (check), not for a frame shown.
    bool draw(double progress = 0.0);

    // Live changes, after upload(). A number given to set_inputs takes a new value, in every
    // component (ignored where the module lacks an input it was only a default for). The
    // child module's inputs are named "child.NAME" here. A front end that sets a number every
    // frame finds its slot by name once: the slot stays valid for the scene's life.
    // number_slot_of() throws bad_request for a name set_inputs was not given.
    struct number_slot {
        std::size_t index;
    };
    number_slot number_slot_of(std::string_view name);
    void set_number(number_slot slot, double value);
    void set_number(std::string_view name, double value) { set_number(number_slot_of(name), value); }
    // A value for each component (a float3's or float4's; components beyond the input's are
    // ignored).
    void set_vector(number_slot slot, const std::array<double, 4>& value);
    // A texture given as the front end's own gets `texture` (a copy of the handle).
    void set_texture(std::string_view name, const qel_texture& texture);
    // A texture input gets the picture of `file` (throws qel_failure, file, keeping the old
    // one, when it cannot be read) or a built-in picture.
    void set_texture_file(std::string_view name, const std::string& file);
    void set_builtin_texture(std::string_view name, qel_builtin_picture picture);
    // A texture shown off leaves its input a valid handle without a GL texture: the module then
    // draws that pass untextured (white) instead of skipping the frame. The child's too.
    void show_texture(std::string_view name, bool shown);
    void set_child(qel_child_kind child) { settings_.child = child; }

    qel_module_session& session() { return *session_; }
    // Whether the module has a render input, and so a space in which a child is drawn.
    bool has_child_space() const { return has_child_space_; }
    // The child module, when one was asked for and the module has a child space.
    qel_child_module* child_module() { return child_module_.get(); }

private:
    struct number_input {
        std::string name;               // "NAME", or "child.NAME" for the child module's
        qel_module_param_abs* param;    // float, int, float3 or float4; none: a default the module has no input for
        int components;
        std::array<double, 4> from;
        std::array<double, 4> to;
        std::array<double, 4> now;      // what it has this frame
    };
    struct texture_input {
        std::string name;               // "NAME", or "child.NAME" for the child module's
        qel_input_value value;
        qel_param_texture* param;       // none: a default the module has no input for
        qel_rgba_image picture;         // a built-in one, until upload()
        std::unique_ptr<qel_gl_texture> texture;
        bool shown = true;
    };
    std::optional<std::size_t> number_index(std::string_view name) const;
    number_input* find_number(std::string_view name);
    texture_input* find_texture(std::string_view name);
    // The texture input of that name; throws bad_request when the scene was given none.
    texture_input& given_texture(std::string_view name);
    // Hands `texture` to the input's parameter, then lets the one it replaces go.
    void replace_texture(texture_input& input, std::unique_ptr<qel_gl_texture> texture);
    // The animated numbers at `progress`, the child's position, then the frame through the session.
    bool draw_module(double progress);
    void set_param(const number_input& input);
    void hand_over(texture_input& input);
    qel_texture handle_of(std::string_view name);
    // The child's own texture of that name when it was given one, else the module's.
    qel_texture texture_for_child(std::string_view name);
    // The session a value is for; throws for a child value without a child module.
    qel_module_session* session_for(const qel_input_value& value);

    qel_scene_settings settings_;
    std::unique_ptr<qel_module_session> session_;
    std::vector<number_input> numbers_;
    std::vector<texture_input> textures_;
    // The module's position input, which the child follows, else the number named position.
    qel_param_float* module_position_ = nullptr;
    std::optional<std::size_t> position_number_;   // in numbers_, when given
    bool has_child_space_ = false;
    std::unique_ptr<qel_child_module> child_module_;
    // Made once, so that a frame hands the session no new callable.
    std::function<void()> draw_child_module_;
    float frame_position_ = 0.0f;
};
