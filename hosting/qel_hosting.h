// The hosting library: everything a front end needs to load a plug-in of this interface and
// drive one of its modules into a GL context, as the engine would. qel-host's commands and the
// bridges to other plug-in interfaces are its front ends; it knows none of them, no command
// line, no output format and no window system.
//
// What a front end does with it, in this order:
//  1. Find the plug-in: qel_plugin_search_path() from the folders the user gave (then
//     QEL_PLUGIN_PATH, then the installed plug-in folder), qel_locate_plugin() for a name.
//     A front end that is loaded into another program finds that folder beside its own file:
//     qel_file_containing() and qel_plugin_dir_near().
//  2. Make a GL context current on the thread that will draw: qel_headless_gl, or the front
//     end's own window.
//  3. Build a qel_host_scene from qel_scene_settings: it opens the library, creates,
//     describes and gives parameters to the module, checks the spec texts against the
//     parameters both ways and reads the texture files (no GL yet); with
//     qel_child_kind::module it does the same for a module of another plug-in drawn in the
//     module's child space (qel_child_module). Or, for a front end that drives a module
//     itself, a qel_module_session over a qel_plugin_library.
//     set_inputs() adds values for any other inputs, by name.
//  4. start() once with the context current: textures uploaded, inputs set, prepare.
//  5. Per frame: qel_start_host_frame_state(), then draw(position, progress) into the bound
//     framebuffer, its viewport the whole frame or qel_centred_square() of it
//     (qel_frame_targets for off-screen frames), and qel_pixel_readback to get the pixels
//     (given the rendering context and the targets' count, it reads on a thread of its own
//     where the renderer is software, so that the next frame is drawn meanwhile), or
//     qel_top_down_reader into a buffer of the front end's, top row first. A front end
//     with a session of its own starts each frame with qel_start_scene_frame(), as the
//     scene does, then calls the session's render_frame() (a child only where
//     qel_has_child_space()), and may feed a texture input a moving picture through a
//     qel_streamed_texture.
//  6. Destroy the scene with the context still current: the module and its parameters go,
//     then the GL textures, then the library is closed.
// Failures are thrown as qel_host_failure, with a message for the user and an exit code.
#pragma once

#include "host_failure.h"
#include "gl/centred_square.h"
#include "gl/frame_targets.h"
#include "gl/headless_gl.h"
#include "gl/host_frame_state.h"
#include "gl/pixel_readback.h"
#include "loading/module_session.h"
#include "loading/plugin_location.h"
#include "scene/child_module.h"
#include "scene/host_scene.h"
#include "scene/scene_frame.h"
#include "scene/streamed_texture.h"
#include "gl/read_top_down.h"
#include "loading/own_file.h"
