// SPDX-License-Identifier: MIT
// What a frei0r instance has on its rendering thread: the headless GL context with its
// framebuffer of the host's frame size, the module's scene (the hosting library's, as qel-host
// drives it), for a filter the texture the incoming frames are uploaded into, and the frame
// drawn and read back into the host's buffer. A frame that is not square shows the picture as
// the `fit` parameter says (gl/centred_square.h). What is frei0r's here: its
// parameters become the scene's inputs, and a texture file that cannot be read falls back to
// the slot's built-in picture with a line saying so.
//
// Thread: made, used and destroyed on the rendering thread only, the context current there.
// Owns: the context, the read-back buffer, the incoming frames' texture and the scene.
// Throws: qel_failure from the constructor and draw(), its message naming what is missing.
// Order: destruction takes the scene (the module, its parameters and textures) first, then
//   the incoming frames' texture, then the context.
#pragma once

#include "bridge_config.h"
#include "bridge_params.h"

#include "gl/headless_framebuffer.h"
#include "gl/read_top_down.h"
#include "scene/module_scene.h"
#include "scene/streamed_texture.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class qel_frei0r_scene {
public:
    // Makes the context current on this thread, opens the plug-in, creates, describes and
    // prepares the module with the values' textures and inputs.
    qel_frei0r_scene(const qel_frei0r_config& config, int width, int height, const std::string& plugin_path,
                     const qel_frei0r_values& values);

    qel_frei0r_scene(const qel_frei0r_scene&) = delete;
    qel_frei0r_scene& operator=(const qel_frei0r_scene&) = delete;

    // One frame at the module's `position`, `input` (a filter's frame, or null) uploaded first,
    // read back into `output` (width * height RGBA, top row first).
    void draw(double position, const qel_frei0r_values& values, const std::uint8_t* input, std::uint8_t* output);

private:
    // The slot's picture: the file the values name, or the built-in one when there is none or
    // it cannot be read.
    void load_texture(int slot, const std::string& file);

    const qel_frei0r_config& config_;
    int width_;
    int height_;
    std::unique_ptr<qel_headless_framebuffer> gl_;              // goes last
    std::unique_ptr<qel_top_down_reader> reader_;
    std::vector<std::string> loaded_files_;                     // what each slot shows
    // The numbers a frame sets, found once: the float inputs in the config's order, the position.
    std::vector<qel_scene::number_slot> float_slots_;
    std::optional<qel_scene::number_slot> position_slot_;
    std::unique_ptr<qel_streamed_texture> frames_;              // a filter's incoming frames
    std::unique_ptr<qel_scene> scene_;                          // goes first
};
