// SPDX-License-Identifier: MIT
// Driving a module inside a check: the child's GL context, the module's scene (the hosting
// library's, with a texture on every texture input and prepare left to the check), and one
// frame drawn by the scene as every front end draws it, every rule of a frame checked at its
// steps by a frame observer of the session (loading/frame_observer.h). Checks that need more
// than one module of a library (instances made and destroyed in turn) open the library and
// sessions themselves, and draw through the same frame start and session.
//
// Thread: the check's child process, one thread unless a check makes more.
// Throws: nothing of its own: what fails fails the check (qel_check_context::fail).
#pragma once

#include "check/isolation/check_context.h"
#include "gl/gl_balance.h"
#include "gl/headless_framebuffer.h"
#include "loading/module_session.h"
#include "loading/plugin_library.h"
#include "scene/gl_texture.h"
#include "scene/module_scene.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A headless context of width x height made current on this thread, with the state a host
// frame starts from. Fails the check when there is none.
std::unique_ptr<qel_headless_framebuffer> qel_check_gl(qel_check_context& context, int width, int height);

// The plug-in, opened; fails the check with the loader's reason.
std::shared_ptr<qel_plugin_library> qel_check_open(qel_check_context& context);

// A module of the class checked: created, described, its parameters created. Fails the check
// when that throws or gives no module.
std::unique_ptr<qel_module_session> qel_check_module(qel_check_context& context,
                                                     const std::shared_ptr<qel_plugin_library>& library);

// The two pictures qel-host supplies, as GL textures of the current context.
struct qel_check_textures {
    std::unique_ptr<qel_gl_texture> base;
    std::unique_ptr<qel_gl_texture> detail;

    static qel_check_textures make();
    // Every texture input gets one of the two, in turn (base first).
    void supply(qel_module_session& session) const;
};

// A module ready for frames: its scene, which goes first (the module, its parameters, the
// textures and the library), then the context.
struct qel_prepared_module {
    std::unique_ptr<qel_headless_framebuffer> gl;
    std::unique_ptr<qel_scene> scene;
    qel_module_session* session = nullptr;   // the scene's

    qel_module& module() { return *session->module(); }
};

// Context of side x side, the module's scene with a texture on every texture input (the
// built-in pictures in turn, base first), and prepared (checked as qel_check_prepare does)
// unless `prepare` is false.
qel_prepared_module qel_prepare_module(qel_check_context& context, int side, bool prepare = true);

// prepare through the session (so that what it throws is named with the call and the
// exception's type), with a check of what it leaves: it must return true and leave no GL error
// and the matrix stacks as deep as it found them. `what` names the call in messages.
void qel_check_prepare(qel_check_context& context, qel_module_session& session, const std::string& what);
// The same for a prepare the session does not make, since it makes one only: a second prepare
// of a module, as the engine may call it.
void qel_check_prepare_again(qel_check_context& context, qel_module_session& session, const std::string& what);

struct qel_frame_outcome {
    bool drew = false;   // the session's verdict: render_out said so, or the module has no render output
};

// What a check adds to a checked frame, at the frame's own steps (may be empty).
struct qel_frame_hooks {
    // After the host's frame state, the clear and the inputs, before begin_render (a parent's
    // state, a snapshot); the stacks are measured after it.
    std::function<void()> before_begin_render;
};

// One frame as every host runs it: the scene's draw (the host's frame state, the clear,
// begin_render, the built-in child and end_render when the module drew, by the session's rule),
// with every rule of a frame checked at its steps. Fails the check, naming `what`, when a GL
// error is pending after begin_render or end_render, when the matrix stacks are not as deep
// after the frame as before it, or when render_out is neither 0 nor 1 or said "not drawn" with
// matrices left pushed (a host then calls no end_render, so they would stay pushed for good).
// Without `with_child`, end_render follows begin_render directly, as for a module whose render
// input has nothing connected.
qel_frame_outcome qel_checked_frame(qel_check_context& context, qel_prepared_module& m, const std::string& what,
                                    const qel_frame_hooks& hooks = {}, bool with_child = true);
// The same for a session a check made without a scene (several instances of one library):
// the same frame start (scene/scene_frame.h) and the built-in child.
qel_frame_outcome qel_checked_frame(qel_check_context& context, qel_module_session& session, const std::string& what);

// GL errors pending now, as a check failure naming `what`.
void qel_require_no_gl_error(qel_check_context& context, const std::string& what);
// Matrix stacks as deep as `expected`, else a check failure naming `what`.
void qel_require_depths(qel_check_context& context, const qel_gl_stack_depths& expected, const std::string& what);

// Sets every component of a float, float3 or float4 input; false for other types.
bool qel_set_float_input(qel_module_param_abs* param, float value);
// A float input's components as the module created them (its defaults), empty when it has no value.
std::vector<float> qel_float_values(qel_module_param_abs* param);
// The number of components of a float-like input (1, 3, 4), 0 for other types.
int qel_float_arity(qel_module_param_abs* param);
// Sets components 0, 1, ... of a float-like input to `values`; nothing for other types.
void qel_set_float_values(qel_module_param_abs* param, const std::vector<float>& values);

// A float as text: the shortest form that reads back to the same value ("nan", "-inf").
std::string qel_float_text(float value);
