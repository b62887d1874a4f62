// SPDX-License-Identifier: MIT
#include "bridge_scene.h"

#include "bridge_messages.h"

namespace {

// Gathers what stays fixed for the scene's life; what changes from frame to frame goes through
// frame_of() instead.
qel_embedded_scene_settings settings_of(const qel_frei0r_config& config, int width, int height,
                                        const std::string& plugin_path)
{
    qel_embedded_scene_settings settings;
    settings.plugin_path = plugin_path;
    settings.module_index = config.module_index;
    settings.width = width;
    settings.height = height;
    // A null name is not assigned, so the setting keeps its own default.
    if (config.position_input != nullptr)
        settings.position_input = config.position_input;
    settings.position_label = "the parameters speed and start";
    // The order matters: name i here belongs to the value frame_of() puts at index i, so both
    // loops must run over config.floats alike. The textures pair up with values.textures() in the
    // same way.
    for (int i = 0; i < config.float_count; ++i)
        settings.numbers.push_back(config.floats[i].name);
    for (int i = 0; i < config.texture_count; ++i)
        settings.textures.push_back({config.textures[i].name, config.textures[i].builtin});
    if (config.filter_texture != nullptr)
        settings.frames_input = config.filter_texture;
    settings.label_of = [](const std::string& name) { return "the parameter " + name; };
    // Holds the config by reference, not a copy, so the config must outlive whatever keeps this
    // callback.
    settings.on_fallback = [&config](const std::string& input, const std::string& why, qel_builtin_picture shown) {
        qel_frei0r_say(config, input + ": " + why + "; the " + qel_builtin_picture_label(shown) + " is used instead");
    };
    return settings;
}

// Gives numbers_ its length, one entry for each float input. frame_of() writes by index and never
// grows the vector, so this has to run first.
std::vector<double> first_numbers(const qel_frei0r_config& config, const qel_frei0r_values& values)
{
    std::vector<double> numbers;
    for (int i = 0; i < config.float_count; ++i)
        numbers.push_back(values.number(i));
    return numbers;
}

} // namespace

// Members are initialised in the order the class declares them. frame_of() already reads config_
// and writes numbers_ while scene_ is being built, so scene_ must stay declared after both. This
// first frame has position 0 and no incoming picture.
qel_frei0r_scene::qel_frei0r_scene(const qel_frei0r_config& config, int width, int height,
                                   const std::string& plugin_path, const qel_frei0r_values& values)
    : config_(config), numbers_(first_numbers(config, values)),
      scene_(settings_of(config, width, height, plugin_path), frame_of(0.0, values, nullptr))
{
    // A bridge made with CHILD for a module that has no render input: its switch can draw nothing.
    if (config.child_offered && !scene_.has_child_space())
        qel_frei0r_say(config, std::string("the module of ") + config.plugin
                                   + " has no render input, so the parameter child draws nothing");
}

qel_embedded_frame qel_frei0r_scene::frame_of(double position, const qel_frei0r_values& values,
                                              const std::uint8_t* input)
{
    // Overwrites the previous frame's values, so with two float inputs entries 0 and 1 are
    // replaced and the length stays 2.
    for (int i = 0; i < config_.float_count; ++i)
        numbers_[std::size_t(i)] = values.number(i);
    qel_embedded_frame frame;
    frame.position = position;
    frame.numbers = numbers_;
    frame.textures = values.textures();
    frame.child = values.child();
    frame.fit = values.fit();
    // Only the pointer is handed on; it is null when there is no incoming frame.
    frame.incoming = input;
    return frame;
}

void qel_frei0r_scene::draw(double position, const qel_frei0r_values& values, const std::uint8_t* input,
                            std::uint8_t* output)
{
    scene_.draw(frame_of(position, values, input), output);
}
