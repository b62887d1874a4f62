// SPDX-License-Identifier: MIT
#include "bridge_scene.h"

#include "bridge_messages.h"
#include "loading/text_string.h"

#include "gl/centred_square.h"
#include "qel_failure.h"

#include <GL/gl.h>

namespace {

bool given(const char* name)
{
    return name != nullptr && name[0] != '\0';
}

std::string parameter_label(const char* name)
{
    return std::string("the parameter ") + name;
}

} // namespace

qel_frei0r_scene::qel_frei0r_scene(const qel_frei0r_config& config, int width, int height,
                                   const std::string& plugin_path, const qel_frei0r_values& values)
    : config_(config), width_(width), height_(height), loaded_files_(std::size_t(config.texture_count))
{
    try {
        gl_ = std::make_unique<qel_headless_framebuffer>(width, height);
    } catch (const qel_failure& failure) {
        qel_fail(failure.kind(), "no headless GL context for frames of " + std::to_string(width) + "x"
                                     + std::to_string(height) + ": " + failure.what());
    }
    reader_ = std::make_unique<qel_top_down_reader>();

    qel_scene_settings settings;
    settings.plugin_path = plugin_path;
    settings.module_index = config.module_index;
    scene_ = std::make_unique<qel_scene>(settings);
    // A bridge made with CHILD for a module that has no render input: its switch can draw nothing.
    if (config.child_offered && !scene_->has_child_space())
        qel_frei0r_say(config, std::string("the module of ") + config.plugin
                                   + " has no render input, so the parameter child draws nothing");

    // frei0r's parameters as the scene's inputs: the files come after upload(), where one that
    // cannot be read is replaced by the built-in picture instead of failing the instance.
    std::vector<qel_input_value> inputs;
    if (given(config.position_input))
        inputs.push_back(qel_input_value::number(config.position_input, "the parameters speed and start", 0.0, 0.0));
    for (int i = 0; i < config.float_count; ++i) {
        const double value = values.number(i);
        inputs.push_back(qel_input_value::number(config.floats[i].name, parameter_label(config.floats[i].name), value,
                                                 value));
    }
    for (int i = 0; i < config.texture_count; ++i)
        inputs.push_back(qel_input_value::builtin_texture(config.textures[i].name,
                                                          parameter_label(config.textures[i].name),
                                                          config.textures[i].builtin,
                                                          qel_input_need::required));
    if (given(config.filter_texture))
        inputs.push_back(qel_input_value::own_texture(config.filter_texture, "the incoming frames"));
    scene_->set_inputs(inputs);
    for (int i = 0; i < config.float_count; ++i)
        float_slots_.push_back(scene_->number_slot_of(config.floats[i].name));
    if (given(config.position_input))
        position_slot_ = scene_->number_slot_of(config.position_input);
    scene_->upload();
    for (int i = 0; i < config.texture_count; ++i)
        if (!values.texture(i).empty())
            load_texture(i, values.texture(i));
    if (given(config.filter_texture)) {
        frames_ = std::make_unique<qel_streamed_texture>(width, height, "the incoming frames");
        scene_->set_texture(config.filter_texture, frames_->handle());
    }
    scene_->prepare();
}

void qel_frei0r_scene::load_texture(int slot, const std::string& file)
{
    const qel_frei0r_texture_input& input = config_.textures[slot];
    loaded_files_[std::size_t(slot)] = file;
    if (!file.empty()) {
        try {
            scene_->set_texture_file(input.name, file);
            return;
        } catch (const qel_failure& failure) {
            qel_frei0r_say(config_, std::string(input.name) + ": " + qel_with_echoed_value(failure.what(), file, 256) + "; the "
                                        + qel_builtin_picture_label(input.builtin) + " is used instead");
        }
    }
    scene_->set_builtin_texture(input.name, input.builtin);
}

void qel_frei0r_scene::draw(double position, const qel_frei0r_values& values, const std::uint8_t* input,
                            std::uint8_t* output)
{
    if (frames_ && input != nullptr)
        frames_->replace(input);
    // A path is read only when it changes: a frame does no file work otherwise.
    for (int i = 0; i < config_.texture_count; ++i)
        if (values.texture(i) != loaded_files_[std::size_t(i)])
            load_texture(i, values.texture(i));
    for (int i = 0; i < config_.float_count; ++i)
        scene_->set_number(float_slots_[std::size_t(i)], values.number(i));
    if (position_slot_)
        scene_->set_number(*position_slot_, position);
    scene_->set_child(values.child() ? qel_child_kind::cube : qel_child_kind::none);
    // The module's projection has aspect 1: a frame that is not square gets the picture as the
    // fit says, by the rule qel-host render's --fit follows (bars: the clear makes them black).
    const qel_viewport view = qel_fit_viewport(width_, height_, values.fit());
    glViewport(view.x, view.y, view.width, view.height);
    scene_->draw();
    reader_->read(width_, height_, output);
}
