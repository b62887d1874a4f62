// SPDX-License-Identifier: MIT
#include "obs_scene.h"

#include "source_log.h"

namespace {

// The size is taken from the values here only. frame_of() does not pass it on, so values with
// another width or height leave an existing scene's size as it was; a new size needs a new scene.
qel_embedded_scene_settings settings_of(const qel_obs_config& config, const std::string& plugin_path,
                                        const qel_obs_values& values)
{
    qel_embedded_scene_settings settings;
    settings.plugin_path = plugin_path;
    settings.module_index = config.module_index;
    settings.width = values.width;
    settings.height = values.height;
    if (config.position_input != nullptr)
        settings.position_input = config.position_input;
    settings.position_label = "the properties speed and start";
    // Name i belongs to entry i of values.numbers, which frame_of() hands over whole, so the
    // values must be in the config's order.
    for (int i = 0; i < config.number_count; ++i)
        settings.numbers.push_back(config.numbers[i].name);
    for (int i = 0; i < config.texture_count; ++i)
        settings.textures.push_back({config.textures[i].name, config.textures[i].builtin});
    settings.label_of = [](const std::string& name) { return "the property " + name; };
    // Refers to the config without copying it: the config must outlive whatever keeps this
    // callback.
    settings.on_fallback = [&config](const std::string& input, const std::string& why, qel_builtin_picture shown) {
        qel_obs_log(config, input + ": " + why + "; the " + qel_builtin_picture_label(shown) + " is shown instead");
    };
    return settings;
}

qel_embedded_frame frame_of(double position, const qel_obs_values& values)
{
    qel_embedded_frame frame;
    frame.position = position;
    frame.numbers = values.numbers;
    frame.textures = values.textures;
    frame.child = values.child;
    frame.fit = values.fit;
    return frame;
}

} // namespace

// The scene is built with a full frame at position 0, so the values' textures and numbers are
// known before the first draw().
qel_obs_scene::qel_obs_scene(const qel_obs_config& config, const std::string& plugin_path,
                             const qel_obs_values& values)
    : scene_(settings_of(config, plugin_path, values), frame_of(0.0, values))
{
}

// The buffer must fit width() and height() of this scene, which can differ from the size in the
// values given here.
void qel_obs_scene::draw(double position, const qel_obs_values& values, std::uint8_t* rgba)
{
    scene_.draw(frame_of(position, values), rgba);
}
