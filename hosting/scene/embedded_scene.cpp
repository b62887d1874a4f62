// SPDX-License-Identifier: MIT
#include "scene/embedded_scene.h"

#include "gl/headless_framebuffer.h"
#include "gl/read_top_down.h"
#include "loading/text_string.h"
#include "qel_failure.h"
#include "scene/module_scene.h"
#include "scene/streamed_texture.h"

#include <optional>

// Of a texture path that cannot be read, what a message echoes.
constexpr std::size_t echoed_path_bytes = 256;

// The objects of the scene, in the order they go: members are destroyed last to first.
class qel_embedded_scene_parts {
public:
    std::unique_ptr<qel_headless_framebuffer> gl;       // goes last
    std::unique_ptr<qel_top_down_reader> reader;
    std::vector<std::string> loaded_files;              // what each texture slot shows
    // Found once: a frame sets its numbers without looking them up by name.
    std::vector<qel_scene::number_slot> number_slots;   // one a number of the settings
    std::optional<qel_scene::number_slot> position_slot;
    std::unique_ptr<qel_streamed_texture> frames;       // a filter's incoming frames
    std::unique_ptr<qel_scene> scene;                   // goes first
};

qel_embedded_scene::qel_embedded_scene(const qel_embedded_scene_settings& settings, const qel_embedded_frame& first)
    : settings_(settings), parts_(std::make_unique<qel_embedded_scene_parts>())
{
    qel_embedded_scene_parts& p = *parts_;
    const int width = settings_.width;
    const int height = settings_.height;
    try {
        p.gl = std::make_unique<qel_headless_framebuffer>(width, height);
    } catch (const qel_failure& failure) {
        qel_fail(failure.kind(), "no headless GL context for frames of " + std::to_string(width) + "x"
                                     + std::to_string(height) + ": " + failure.what());
    }
    p.reader = std::make_unique<qel_top_down_reader>();
    p.loaded_files.resize(settings_.textures.size());

    qel_scene_settings scene_settings;
    scene_settings.plugin_path = settings_.plugin_path;
    scene_settings.module_index = settings_.module_index;
    p.scene = std::make_unique<qel_scene>(scene_settings);

    // The front end's values as the scene's inputs: the files come after upload(), where one
    // that cannot be read is replaced by the built-in picture instead of failing the scene.
    const bool has_position = !settings_.position_input.empty();
    std::vector<qel_input_value> inputs;
    if (has_position)
        inputs.push_back(qel_input_value::number(settings_.position_input, settings_.position_label, 0.0, 0.0));
    for (std::size_t i = 0; i < settings_.numbers.size(); ++i) {
        const std::string& name = settings_.numbers[i];
        inputs.push_back(qel_input_value::number(name, settings_.label_of(name), first.numbers[i], first.numbers[i]));
    }
    for (const qel_embedded_texture& texture : settings_.textures)
        inputs.push_back(qel_input_value::builtin_texture(texture.name, settings_.label_of(texture.name),
                                                          texture.builtin, qel_input_need::required));
    if (!settings_.frames_input.empty())
        inputs.push_back(qel_input_value::own_texture(settings_.frames_input, "the incoming frames"));
    p.scene->set_inputs(inputs);
    for (const std::string& name : settings_.numbers)
        p.number_slots.push_back(p.scene->number_slot_of(name));
    if (has_position)
        p.position_slot = p.scene->number_slot_of(settings_.position_input);
    p.scene->upload();
    for (std::size_t i = 0; i < settings_.textures.size(); ++i)
        if (!first.textures[i].empty())
            load_texture(i, first.textures[i]);
    if (!settings_.frames_input.empty()) {
        p.frames = std::make_unique<qel_streamed_texture>(width, height, "the incoming frames");
        p.scene->set_texture(settings_.frames_input, p.frames->handle());
    }
    p.scene->prepare();
}

qel_embedded_scene::~qel_embedded_scene() = default;

bool qel_embedded_scene::has_child_space() const
{
    return parts_->scene->has_child_space();
}

void qel_embedded_scene::load_texture(std::size_t slot, const std::string& file)
{
    qel_embedded_scene_parts& p = *parts_;
    const qel_embedded_texture& input = settings_.textures[slot];
    p.loaded_files[slot] = file;
    if (!file.empty()) {
        try {
            p.scene->set_texture_file(input.name, file);
            return;
        } catch (const qel_failure& failure) {
            // The path a host handed over may be of any length: echoed by its first bytes.
            if (settings_.on_fallback)
                settings_.on_fallback(input.name, qel_with_echoed_value(failure.what(), file, echoed_path_bytes),
                                      input.builtin);
        }
    }
    p.scene->set_builtin_texture(input.name, input.builtin);
}

bool qel_embedded_scene::draw(const qel_embedded_frame& frame, std::uint8_t* rgba)
{
    qel_embedded_scene_parts& p = *parts_;
    if (p.frames && frame.incoming != nullptr)
        p.frames->replace(frame.incoming);
    for (std::size_t i = 0; i < p.loaded_files.size(); ++i)
        if (frame.textures[i] != p.loaded_files[i])
            load_texture(i, frame.textures[i]);
    for (std::size_t i = 0; i < p.number_slots.size(); ++i)
        p.scene->set_number(p.number_slots[i], frame.numbers[i]);
    if (p.position_slot)
        p.scene->set_number(*p.position_slot, frame.position);
    p.scene->set_child(frame.child ? qel_child_kind::cube : qel_child_kind::none);
    const bool drew = p.scene->draw({settings_.width, settings_.height, frame.fit});
    p.reader->read(settings_.width, settings_.height, rgba);
    return drew;
}
