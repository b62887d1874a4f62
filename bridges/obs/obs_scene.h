// SPDX-License-Identifier: MIT
// What an OBS source has on its rendering thread: the headless GL context with its framebuffer
// of the frame's size, the module driven as qel-host drives it, the textures the source owns
// (files or the built-in pictures), and each frame drawn and read back, top row first, into a
// buffer of the caller's. The only file of the source that uses the hosting library's scene
// API, so that a change of that API is one file's change here.
//
// Thread: made, used and destroyed on the rendering thread only, the context current there
//         throughout.
// Order:  destruction: the module and its parameters (the session), then the textures, then
//         the context.
// Throws: the constructor, qel_failure naming what is missing; draw(), what the hosting
//         library throws for a frame (a texture file is not among it: a file that cannot be
//         read is logged and the built-in picture shown).
#pragma once

#include "source_config.h"
#include "source_values.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class qel_obs_scene_parts;

class qel_obs_scene {
public:
    // Makes the context current on this thread, opens the plug-in, creates, describes and
    // prepares the module with the values' textures and inputs, for frames of
    // values.width x values.height.
    qel_obs_scene(const qel_obs_config& config, const std::string& plugin_path, const qel_obs_values& values);
    ~qel_obs_scene();

    qel_obs_scene(const qel_obs_scene&) = delete;
    qel_obs_scene& operator=(const qel_obs_scene&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }

    // One frame at `position` with the values' inputs, textures and fit, read into `rgba`
    // (width * height * 4 bytes, R, G, B, A, top row first). A texture path is read only when
    // it differs from the one shown.
    void draw(double position, const qel_obs_values& values, std::uint8_t* rgba);

private:
    void load_texture(int slot, const std::string& file);

    const qel_obs_config& config_;
    int width_;
    int height_;
    std::unique_ptr<qel_obs_scene_parts> parts_;
};
