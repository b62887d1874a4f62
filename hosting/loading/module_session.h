// SPDX-License-Identifier: MIT
// One module instance driven as the engine drives it, with the lists and parameters it owns.
//
// Construction: create_new_module(index), describe into a descriptor the session owns, then
// create_parameters into the session's two lists. prepare() runs once, with the GL context
// current. render_frame(): begin_render, then the children (the callback) and end_render when
// the module's render output says it drew (anything but 0: the one rule for it), each step
// shown to a frame observer when one is attached (loading/frame_observer.h).
// Destruction: destroy_module(module, index), then
// every parameter is deleted through its virtual destructor (their code is the plug-in's, so
// this happens while the library is still open: the session holds it), then the lists go.
//
// Texture inputs get values the caller owns (set_texture copies the handle); the GL textures
// behind them are the caller's to delete, after the session.
//
// Thread: one at a time; prepare() and render_frame() with the module's GL context current.
// Owns: the module, its descriptor and parameter lists, a share of the library.
// Throws: qel_failure: bad_request for a module class the library does not offer (the one
//   place the index is checked), plugin for everything else, an exception thrown by a module
//   call among it (named by the call, loading/plugin_call.h). Each module call is on record
//   while it runs. The destructor throws nothing: a destroy_module that throws is ignored.
// Order: construct, prepare() once, render_frame() per frame, destroy before the GL textures
//   its inputs hold.
#pragma once

#include "loading/frame_observer.h"
#include "loading/plugin_library.h"
#include "qel_module.h"
#include "qel_module_descriptor.h"
#include "qel_param.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class qel_module_session {
public:
    // Checks the index against the library's module count, then creates the module.
    qel_module_session(std::shared_ptr<qel_plugin_library> library, std::int32_t index);
    ~qel_module_session();

    qel_module_session(const qel_module_session&) = delete;
    qel_module_session& operator=(const qel_module_session&) = delete;

    std::int32_t index() const { return index_; }
    qel_module* module() const { return module_; }
    const qel_plugin_library& library() const { return *library_; }
    const qel_module_descriptor& descriptor() const { return descriptor_; }
    qel_param_list& inputs() { return inputs_; }
    qel_param_list& outputs() { return outputs_; }
    // The render output that tells whether the module drew ("render_out", else the first
    // render output), or none when the module has no render output.
    qel_param_render* render_output() const { return render_out_; }

    // What is wrong with input_spec and output_spec, measured against the parameters created;
    // empty when they agree. Each message names the module and the entry.
    std::vector<std::string> spec_problems();
    // Throws qel_failure (plugin) listing every problem, one a line, when there is one.
    void require_consistent_specs();

    // The input or output of that name and type code, or none.
    qel_module_param_abs* find_input(const std::string& name, std::int32_t type_code);
    // The input of that name, of whatever type, or none.
    qel_module_param_abs* find_input(std::string_view name);
    qel_module_param_abs* find_output(const std::string& name, std::int32_t type_code);
    // The same as the parameter's own type (qel_param_float, ...): none for another type.
    template <typename Param>
    Param* find_input(const std::string& name)
    {
        return static_cast<Param*>(find_input(name, std::int32_t(qel_param_code_of<Param>)));
    }
    template <typename Param>
    Param* find_output(const std::string& name)
    {
        return static_cast<Param*>(find_output(name, std::int32_t(qel_param_code_of<Param>)));
    }

    // Sets index 0 of a float input; false when the module has no float input of that name.
    bool set_float(const std::string& name, float value);
    // Sets a texture input to a copy of the handle; false when there is no such input.
    bool set_texture(const std::string& name, const qel_texture& texture);

    // Once, with the GL context current; returns what prepare returned. Throws when called a
    // second time.
    bool prepare();
    // One frame; returns whether the module drew (its render output, or true when it has none).
    bool render_frame(const std::function<void()>& children);
    // Whether a module with this render output (null: none) drew after its begin_render: the
    // one rule, a value other than 0 (no value: not drawn; no render output: drawn).
    static bool drew(qel_param_render* render_out);

    // From now on each frame's steps are shown to `observer` (null: to none).
    void observe_frames(qel_frame_observer* observer) { observer_ = observer; }

    // A short label for messages: "PLUGIN: module N".
    const std::string& label() const;

private:
    void tear_down();

    std::shared_ptr<qel_plugin_library> library_;
    std::int32_t index_;
    std::string label_;
    qel_module* module_ = nullptr;
    qel_module_descriptor descriptor_;
    qel_param_list inputs_;
    qel_param_list outputs_;
    qel_param_render* render_out_ = nullptr;
    bool prepared_ = false;
    qel_frame_observer* observer_ = nullptr;
};

// Opens the plug-in at `plugin_path` and makes a session of its module class `index`. A class
// the plug-in does not offer is a bad_request whose message starts with `label`, the caller's
// name for the class it asked for (nothing when empty).
std::unique_ptr<qel_module_session> qel_open_module_session(const std::string& plugin_path, std::int32_t index,
                                                            const std::string& label);
