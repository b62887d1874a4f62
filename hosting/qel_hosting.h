// SPDX-License-Identifier: MIT
// The hosting library: everything a front end needs to load a plug-in of this interface and
// drive one of its modules into a GL context, as the engine would. A command line, the
// bridges to other plug-in interfaces and a validator are its front ends; it knows none of
// them: no command line, no option names, no output format and no window system. Whatever it
// says names things by the labels its caller gives.
//
// What a front end does with it, in this order:
//  1. Find the plug-in: qel_plugin_search_path() from the folders the user gave (then
//     QEL_PLUGIN_PATH, then the front end's own plug-in folder, each source named as the
//     front end names it), qel_locate_plugin() for a name. A front end that is loaded into
//     another program finds it beside its own real file (links resolved):
//     qel_locate_plugin_beside_own_file(). The engine's input names are in
//     engine_conventions.h.
//  2. Make a GL context current on the thread that will draw: qel_headless_gl (a context
//     alone, for a front end that draws into framebuffers of its own, qel_frame_targets),
//     qel_headless_framebuffer (a context with a framebuffer of one size), or the front end's
//     own window.
//  3. Build a qel_scene from qel_scene_settings (plug-in, module class, child kind and the
//     caller's labels for them): it opens the library, creates, describes and gives
//     parameters to the module (qel_module_session, which alone checks the module index),
//     checks the spec texts against the parameters both ways and, with qel_child_kind::module,
//     does the same for a module of another plug-in drawn in the module's child space
//     (qel_child_module). No GL yet.
//  4. set_inputs() with one list of qel_input_value (scene/input_value.h): every input the
//     front end sets, by name, a number held or animated, a texture file, a built-in picture
//     or a texture of the front end's own; required values, or defaults applied only where
//     the module has the input. The scene checks them against the module's inputs and reads
//     the texture files' headers.
//  5. With the context current: upload() (textures made, numbers at their first values),
//     then prepare(); start() does both. A front end that drives the module itself (check)
//     stops after upload() and calls the module through session(); qel_visit_param() hands it
//     each parameter as its own type.
//  6. Per frame: qel_start_host_frame_state() where the front end draws outside the scene,
//     the live setters (set_number, set_texture, set_texture_file, set_builtin_texture,
//     show_texture, set_child), then draw(frame, progress) into the bound framebuffer, the
//     frame's size and fit given (the scene sets the viewport, the scissor test and the clear;
//     a front end that measures the flight in seconds takes the position from
//     qel_flight_position()), and qel_pixel_readback to get the pixels
//     (given the rendering context and the targets' count, it reads on a thread of its own
//     where the renderer is software, so that the next frame is drawn meanwhile), or
//     qel_top_down_reader into a buffer of the front end's, top row first. A moving picture
//     for a texture input is a qel_streamed_texture handed over with set_texture(). A front
//     end that hands frames to another program in a buffer of its own (a bridge) does steps
//     2 to 7 with one qel_embedded_scene (scene/embedded_scene.h).
//  7. Destroy the scene with the context still current: the child, the module and its
//     parameters, then the GL textures, then the library is closed.
//
// Thread: a scene, its session and its GL objects on the thread whose context is current;
//   instances on several threads, each with its own context, share nothing.
// Throws: every failure as qel_failure (qel_failure.h): a message and a kind (bad request,
//   plug-in, GL, file) from which the front end decides what to do.
// Order: the steps above, 1 to 7.
#pragma once

#include "qel_failure.h"
#include "engine_conventions.h"
#include "flight_position.h"
#include "gl/headless_framebuffer.h"
#include "loading/param_visit.h"
#include "gl/centred_square.h"
#include "gl/frame_targets.h"
#include "gl/headless_gl.h"
#include "gl/host_frame_state.h"
#include "gl/pixel_readback.h"
#include "loading/module_session.h"
#include "loading/plugin_location.h"
#include "scene/child_module.h"
#include "scene/input_value.h"
#include "scene/module_scene.h"
#include "scene/scene_frame.h"
#include "scene/streamed_texture.h"
#include "gl/read_top_down.h"
#include "loading/own_file.h"
#include "loading/plugin_beside.h"
#include "scene/embedded_scene.h"
