// SPDX-License-Identifier: MIT
// The scene of a front end that is loaded into another program and hands it frames in a buffer
// (the frei0r bridges, the OBS source): the headless GL context with its framebuffer of the
// frame's size, the module's scene (scene/module_scene.h), for a filter the texture its
// incoming frames are uploaded into, and each frame drawn at its fit and read back, top row
// first, into the front end's buffer. The front end keeps only what is its own interface's:
// how its values are named, set and told to its user.
//
// Its values become the scene's inputs: the position (what a frame's time gives), one number
// for each float input listed, set every frame, and one texture for each texture input listed,
// a PNG file or, when none is given or it cannot be read, the input's built-in picture (the
// front end is told, and the frame is drawn).
//
// Thread: made, used and destroyed on one thread, the context current there throughout.
// Owns: the context, the read-back, the incoming frames' texture and the scene.
// Throws: qel_failure from the constructor (its message naming what is missing: a context for
//   frames of that size, the plug-in, an input) and from draw() (what the scene throws for a
//   frame; a texture file is not among it).
// Order: destruction takes the scene (the module, its parameters and textures) first, then
//   the incoming frames' texture, then the context.
#pragma once

#include "gl/centred_square.h"
#include "scene/input_value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class qel_embedded_scene_parts;

// A texture input the front end offers, and the picture it shows without a file.
struct qel_embedded_texture {
    std::string name;
    qel_builtin_picture builtin = qel_builtin_picture::base;
};

struct qel_embedded_scene_settings {
    std::string plugin_path;
    std::int32_t module_index = 0;
    int width = 0;                              // of every frame
    int height = 0;
    // The float input a frame's position goes to; empty: none, and no position is set.
    std::string position_input;
    std::string position_label;                 // how messages name what sets it
    std::vector<std::string> numbers;           // float inputs, in the front end's order
    std::vector<qel_embedded_texture> textures; // texture inputs, in the front end's order
    // A filter's: the texture input its incoming frames become; empty for a source.
    std::string frames_input;
    // How messages name the front end's value for an input: "the parameter NAME".
    std::function<std::string(const std::string& name)> label_of;
    // Told when a texture file cannot be read: the input, why, and the picture shown instead.
    std::function<void(const std::string& input, const std::string& why, qel_builtin_picture shown)> on_fallback;
};

// The front end's values for one frame. The spans hold one entry a number and a texture of
// the settings, in their order; a texture's entry is a PNG path, empty for the built-in picture.
struct qel_embedded_frame {
    double position = 0.0;
    std::span<const double> numbers;
    std::span<const std::string> textures;
    bool child = true;                          // the built-in cube in the module's child space
    qel_fit fit = qel_fit::bars;
    const std::uint8_t* incoming = nullptr;     // a filter's frame (width x height RGBA), or none
};

class qel_embedded_scene {
public:
    // Makes the context current on this thread, opens the plug-in, creates, describes and
    // prepares the module with `first`'s numbers and textures.
    qel_embedded_scene(const qel_embedded_scene_settings& settings, const qel_embedded_frame& first);
    ~qel_embedded_scene();

    qel_embedded_scene(const qel_embedded_scene&) = delete;
    qel_embedded_scene& operator=(const qel_embedded_scene&) = delete;

    int width() const { return settings_.width; }
    int height() const { return settings_.height; }
    // Whether the module has a render input, and so a space the child cube is drawn in.
    bool has_child_space() const;

    // One frame with `frame`'s values, read into `rgba` (width x height x 4 bytes, R, G, B, A,
    // top row first). A texture path is read only when it differs from the one shown: a frame
    // does no file work otherwise. Returns whether the module drew.
    bool draw(const qel_embedded_frame& frame, std::uint8_t* rgba);

private:
    // The slot's picture: the file, or the built-in one when there is none or it cannot be read.
    void load_texture(std::size_t slot, const std::string& file);

    qel_embedded_scene_settings settings_;
    std::unique_ptr<qel_embedded_scene_parts> parts_;
};
