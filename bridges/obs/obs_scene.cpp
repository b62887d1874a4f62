// SPDX-License-Identifier: MIT
#include "obs_scene.h"

#include "source_log.h"
#include "loading/text_string.h"

#include "gl/headless_framebuffer.h"
#include "gl/read_top_down.h"
#include "qel_failure.h"
#include "scene/module_scene.h"

#include <GL/gl.h>

// The hosting library's objects, in the order they go: members are destroyed last to first.
class qel_obs_scene_parts {
public:
    std::unique_ptr<qel_headless_framebuffer> gl;               // goes last
    std::unique_ptr<qel_top_down_reader> reader;
    std::vector<std::string> loaded_files;                      // what each texture slot shows
    std::unique_ptr<qel_scene> scene;                           // goes first
    // Found once: a frame sets its numbers without looking them up by name.
    std::vector<qel_scene::number_slot> number_slots;           // one a float input
    qel_scene::number_slot position_slot{};
};

namespace {

qel_builtin_picture builtin_picture(qel_obs_builtin builtin)
{
    return builtin == qel_obs_builtin::detail ? qel_builtin_picture::detail : qel_builtin_picture::base;
}

bool given(const char* name)
{
    return name != nullptr && name[0] != '\0';
}

std::string property_label(const char* name)
{
    return std::string("the property ") + name;
}

} // namespace

qel_obs_scene::qel_obs_scene(const qel_obs_config& config, const std::string& plugin_path,
                             const qel_obs_values& values)
    : config_(config), width_(values.width), height_(values.height), parts_(std::make_unique<qel_obs_scene_parts>())
{
    qel_obs_scene_parts& p = *parts_;
    try {
        p.gl = std::make_unique<qel_headless_framebuffer>(width_, height_);
    } catch (const qel_failure& failure) {
        qel_fail(failure.kind(), "no headless GL context for frames of " + std::to_string(width_) + "x"
                                     + std::to_string(height_) + ": " + failure.what());
    }
    p.reader = std::make_unique<qel_top_down_reader>();
    p.loaded_files.resize(std::size_t(config.texture_count));

    qel_scene_settings settings;
    settings.plugin_path = plugin_path;
    settings.module_index = config.module_index;
    p.scene = std::make_unique<qel_scene>(settings);

    // The source's properties as the scene's inputs: the files come after upload(), where one
    // that cannot be read is logged and the built-in picture shown instead.
    std::vector<qel_input_value> inputs;
    if (given(config.position_input))
        inputs.push_back(qel_input_value::number(config.position_input, "the properties speed and start", 0.0, 0.0));
    for (int i = 0; i < config.number_count; ++i) {
        const double value = values.numbers[std::size_t(i)];
        inputs.push_back(
            qel_input_value::number(config.numbers[i].name, property_label(config.numbers[i].name), value, value));
    }
    for (int i = 0; i < config.texture_count; ++i)
        inputs.push_back(qel_input_value::builtin_texture(config.textures[i].name,
                                                          property_label(config.textures[i].name),
                                                          builtin_picture(config.textures[i].builtin),
                                                          qel_input_need::required));
    p.scene->set_inputs(inputs);
    for (int i = 0; i < config.number_count; ++i)
        p.number_slots.push_back(p.scene->number_slot_of(config.numbers[i].name));
    if (given(config.position_input))
        p.position_slot = p.scene->number_slot_of(config.position_input);
    p.scene->upload();
    for (int i = 0; i < config.texture_count; ++i)
        if (!values.textures[std::size_t(i)].empty())
            load_texture(i, values.textures[std::size_t(i)]);
    p.scene->prepare();
}

qel_obs_scene::~qel_obs_scene() = default;

void qel_obs_scene::load_texture(int slot, const std::string& file)
{
    qel_obs_scene_parts& p = *parts_;
    const qel_obs_texture_input& input = config_.textures[slot];
    p.loaded_files[std::size_t(slot)] = file;
    if (!file.empty()) {
        try {
            p.scene->set_texture_file(input.name, file);
            return;
        } catch (const qel_failure& failure) {
            qel_obs_log(config_, std::string(input.name) + ": " + qel_with_echoed_value(failure.what(), file, 256) + "; the "
                                     + qel_builtin_picture_label(builtin_picture(input.builtin)) + " is shown instead");
        }
    }
    p.scene->set_builtin_texture(input.name, builtin_picture(input.builtin));
}

void qel_obs_scene::draw(double position, const qel_obs_values& values, std::uint8_t* rgba)
{
    qel_obs_scene_parts& p = *parts_;
    // A path is read only when it changes: a frame does no file work otherwise.
    for (int i = 0; i < config_.texture_count; ++i)
        if (values.textures[std::size_t(i)] != p.loaded_files[std::size_t(i)])
            load_texture(i, values.textures[std::size_t(i)]);
    for (std::size_t i = 0; i < p.number_slots.size(); ++i)
        p.scene->set_number(p.number_slots[i], values.numbers[i]);
    if (given(config_.position_input))
        p.scene->set_number(p.position_slot, position);
    p.scene->set_child(values.child ? qel_child_kind::cube : qel_child_kind::none);
    const qel_viewport view = qel_fit_viewport(width_, height_, values.fit);
    glViewport(view.x, view.y, view.width, view.height);
    p.scene->draw();
    p.reader->read(width_, height_, rgba);
}
