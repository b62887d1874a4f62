// SPDX-License-Identifier: MIT
// What a frei0r instance has on its rendering thread: the hosting library's embedded scene
// (scene/embedded_scene.h: the context, the module's scene, a filter's incoming frames, the
// fit and the read-back into the host's buffer) given frei0r's values. What is frei0r's here:
// its parameters become the scene's inputs, named "the parameter NAME" in messages, and a
// texture file that cannot be read falls back to the slot's built-in picture with a line
// saying so.
//
// Thread: made, used and destroyed on the rendering thread only, the context current there.
// Owns: the embedded scene, and the module values of one frame.
// Throws: qel_failure from the constructor and draw(), its message naming what is missing.
#pragma once

#include "bridge_config.h"
#include "bridge_params.h"

#include "scene/embedded_scene.h"

#include <cstdint>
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
    // The values of one frame in the module's units; its numbers are filled in place.
    qel_embedded_frame frame_of(double position, const qel_frei0r_values& values, const std::uint8_t* input);

    const qel_frei0r_config& config_;
    std::vector<double> numbers_;   // the float inputs' module values, one a frame
    qel_embedded_scene scene_;
};
