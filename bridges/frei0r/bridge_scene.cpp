#include "bridge_scene.h"

#include "bridge_messages.h"

#include "gl/centred_square.h"
#include "gl/read_top_down.h"
#include "host_failure.h"
#include "loading/plugin_library.h"
#include "scene/builtin_textures.h"
#include "scene/child_cube.h"
#include "scene/image_file.h"
#include "scene/scene_frame.h"

#include <GL/gl.h>

namespace {

qel_rgba_image builtin_picture(qel_frei0r_builtin builtin)
{
    return builtin == qel_frei0r_builtin::detail ? qel_builtin_detail_texture() : qel_builtin_base_texture();
}

const char* builtin_label(qel_frei0r_builtin builtin)
{
    return builtin == qel_frei0r_builtin::detail ? "built-in detail texture" : "built-in base texture";
}

} // namespace

qel_frei0r_scene::qel_frei0r_scene(const qel_frei0r_config& config, int width, int height,
                                   const std::string& plugin_path, const qel_frei0r_values& values)
    : config_(config), width_(width), height_(height),
      textures_(std::size_t(config.texture_count)), loaded_files_(std::size_t(config.texture_count))
{
    std::string why;
    if (!gl_.create(width, height, why))
        fail_runtime("no headless GL context for frames of " + std::to_string(width) + "x" + std::to_string(height)
                     + ": " + why);

    reader_ = std::make_unique<qel_top_down_reader>();

    auto library = qel_plugin_library::open(plugin_path);
    if (config.module_index >= library->module_count())
        fail_runtime(plugin_path + " offers no module " + std::to_string(config.module_index));
    session_ = std::make_unique<qel_module_session>(library, config.module_index);
    session_->require_consistent_specs();
    child_space_ = qel_has_child_space(*session_);

    const auto require_float = [this](const char* name) {
        auto* input = static_cast<qel_param_float*>(session_->find_input(name, param_float));
        if (input == nullptr)
            fail_runtime(session_->label() + " has no float input " + name);
        return input;
    };
    if (config.position_input != nullptr && config.position_input[0] != '\0')
        position_ = require_float(config.position_input);
    for (int i = 0; i < config.float_count; ++i)
        floats_.push_back(require_float(config.floats[i].name));
    for (int i = 0; i < config.texture_count; ++i) {
        if (session_->find_input(config.textures[i].name, param_texture) == nullptr)
            fail_runtime(session_->label() + " has no texture input " + config.textures[i].name);
        load_texture(i, values.texture(i));
    }
    if (config.filter_texture != nullptr && config.filter_texture[0] != '\0') {
        frames_ = std::make_unique<qel_streamed_texture>(width, height, "the incoming frames");
        if (!session_->set_texture(config.filter_texture, frames_->handle()))
            fail_runtime(session_->label() + " has no texture input " + config.filter_texture);
    }
    for (int i = 0; i < config.float_count; ++i)
        floats_[std::size_t(i)]->set_value(float(values.number(i)), 0);
    session_->prepare();
}

qel_frei0r_scene::~qel_frei0r_scene()
{
    // The module's parameters hold copies of the texture handles: they go before the textures.
    session_.reset();
    frames_.reset();
    textures_.clear();
}

void qel_frei0r_scene::load_texture(int slot, const std::string& file)
{
    const qel_frei0r_texture_input& input = config_.textures[slot];
    std::unique_ptr<qel_gl_texture> texture;
    if (!file.empty()) {
        try {
            texture = std::make_unique<qel_gl_texture>(qel_read_png_file(file), file);
        } catch (const qel_host_failure& failure) {
            qel_frei0r_say(config_, std::string(input.name) + ": " + failure.what() + "; the "
                                        + builtin_label(input.builtin) + " is used instead");
        }
    }
    if (!texture)
        texture = std::make_unique<qel_gl_texture>(builtin_picture(input.builtin), builtin_label(input.builtin));
    session_->set_texture(input.name, texture->handle());
    // The module holds the new handle now, so the old texture can go.
    textures_[std::size_t(slot)] = std::move(texture);
    loaded_files_[std::size_t(slot)] = file;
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
    for (std::size_t i = 0; i < floats_.size(); ++i)
        floats_[i]->set_value(float(values.number(int(i))), 0);
    // The module's projection has aspect 1: a frame that is not square gets the picture in its
    // largest centred square, the clear making the bars beside it black, as qel-host renders.
    const qel_square square = qel_centred_square(width_, height_);
    glViewport(square.x, square.y, square.side, square.side);
    qel_start_scene_frame(position_, float(position));
    session_->render_frame(values.child() && child_space_ ? qel_draw_child_cube : nullptr);
    reader_->read(width_, height_, output);
}
