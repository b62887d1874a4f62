// SPDX-License-Identifier: MIT
// What an OBS source has on its rendering thread: the hosting library's embedded scene
// (scene/embedded_scene.h: the context, the module's scene, the fit and the read-back, top row
// first, into a buffer of the caller's) given the source's values. What is the source's here:
// its properties become the scene's inputs, named "the property NAME" in messages, and a
// texture file that cannot be read is logged and the built-in picture shown.
//
// Thread: made, used and destroyed on the rendering thread only, the context current there
//         throughout.
// Throws: the constructor, qel_failure naming what is missing; draw(), what the hosting
//         library throws for a frame (a texture file is not among it).
#pragma once

#include "source_config.h"
#include "source_values.h"

#include "scene/embedded_scene.h"

#include <cstdint>
#include <string>

class qel_obs_scene {
public:
    // Makes the context current on this thread, opens the plug-in, creates, describes and
    // prepares the module with the values' textures and inputs, for frames of
    // values.width x values.height.
    qel_obs_scene(const qel_obs_config& config, const std::string& plugin_path, const qel_obs_values& values);

    qel_obs_scene(const qel_obs_scene&) = delete;
    qel_obs_scene& operator=(const qel_obs_scene&) = delete;

    int width() const { return scene_.width(); }
    int height() const { return scene_.height(); }

    // One frame at `position` with the values' inputs, textures and fit, read into `rgba`
    // (width * height * 4 bytes, R, G, B, A, top row first). A texture path is read only when
    // it differs from the one shown.
    void draw(double position, const qel_obs_values& values, std::uint8_t* rgba);

private:
    qel_embedded_scene scene_;
};
