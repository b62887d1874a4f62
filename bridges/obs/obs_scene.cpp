#include "obs_scene.h"

#include "source_log.h"

#include "gl/centred_square.h"
#include "gl/headless_gl.h"
#include "gl/read_top_down.h"
#include "host_failure.h"
#include "loading/module_session.h"
#include "loading/plugin_library.h"
#include "scene/builtin_textures.h"
#include "scene/child_cube.h"
#include "scene/gl_texture.h"
#include "scene/image_file.h"
#include "scene/scene_frame.h"

#include <GL/gl.h>

// The hosting library's objects, in the order they go: members are destroyed last to first.
class qel_obs_scene_parts {
public:
    qel_headless_gl gl;                                         // goes last
    std::unique_ptr<qel_top_down_reader> reader;
    std::vector<std::unique_ptr<qel_gl_texture>> textures;      // one a texture slot
    std::vector<std::string> loaded_files;                      // what each slot shows
    std::unique_ptr<qel_module_session> session;                // goes first
    qel_param_float* position = nullptr;
    std::vector<qel_param_float*> numbers;                      // one a float input
    bool child_space = false;                                   // the cube has somewhere to go

    ~qel_obs_scene_parts()
    {
        // The module's parameters hold copies of the texture handles: they go before the textures.
        session.reset();
        textures.clear();
    }
};

namespace {

qel_rgba_image builtin_picture(qel_obs_builtin builtin)
{
    return builtin == qel_obs_builtin::detail ? qel_builtin_detail_texture() : qel_builtin_base_texture();
}

const char* builtin_label(qel_obs_builtin builtin)
{
    return builtin == qel_obs_builtin::detail ? "built-in detail texture" : "built-in base texture";
}

// The viewport the module's square picture is drawn into, by the fit.
void set_fit_viewport(int width, int height, qel_obs_fit fit)
{
    switch (fit) {
    case qel_obs_fit::stretch:
        glViewport(0, 0, width, height);
        return;
    case qel_obs_fit::crop: {
        // The square's overhang lies outside the framebuffer, where GL draws nothing.
        const int side = width > height ? width : height;
        glViewport((width - side) / 2, (height - side) / 2, side, side);
        return;
    }
    case qel_obs_fit::bars:
        break;
    }
    const qel_square square = qel_centred_square(width, height);
    glViewport(square.x, square.y, square.side, square.side);
}

} // namespace

qel_obs_scene::qel_obs_scene(const qel_obs_config& config, const std::string& plugin_path,
                             const qel_obs_values& values)
    : config_(config), width_(values.width), height_(values.height), parts_(std::make_unique<qel_obs_scene_parts>())
{
    qel_obs_scene_parts& p = *parts_;
    std::string why;
    if (!p.gl.create(width_, height_, why))
        fail_runtime("no headless GL context for frames of " + std::to_string(width_) + "x" + std::to_string(height_)
                     + ": " + why);
    p.reader = std::make_unique<qel_top_down_reader>();
    p.textures.resize(std::size_t(config.texture_count));
    p.loaded_files.resize(std::size_t(config.texture_count));

    auto library = qel_plugin_library::open(plugin_path);
    if (config.module_index >= library->module_count())
        fail_runtime(plugin_path + " offers no module " + std::to_string(config.module_index));
    p.session = std::make_unique<qel_module_session>(library, config.module_index);
    p.session->require_consistent_specs();
    p.child_space = qel_has_child_space(*p.session);

    const auto require_float = [&p](const char* name) {
        auto* input = static_cast<qel_param_float*>(p.session->find_input(name, param_float));
        if (input == nullptr)
            fail_runtime(p.session->label() + " has no float input " + name);
        return input;
    };
    if (config.position_input != nullptr && config.position_input[0] != '\0')
        p.position = require_float(config.position_input);
    for (int i = 0; i < config.number_count; ++i)
        p.numbers.push_back(require_float(config.numbers[i].name));
    for (int i = 0; i < config.texture_count; ++i) {
        if (p.session->find_input(config.textures[i].name, param_texture) == nullptr)
            fail_runtime(p.session->label() + " has no texture input " + config.textures[i].name);
        load_texture(i, values.textures[std::size_t(i)]);
    }
    for (std::size_t i = 0; i < p.numbers.size(); ++i)
        p.numbers[i]->set_value(float(values.numbers[i]), 0);
    p.session->prepare();
}

qel_obs_scene::~qel_obs_scene() = default;

void qel_obs_scene::load_texture(int slot, const std::string& file)
{
    qel_obs_scene_parts& p = *parts_;
    const qel_obs_texture_input& input = config_.textures[slot];
    std::unique_ptr<qel_gl_texture> texture;
    if (!file.empty()) {
        try {
            texture = std::make_unique<qel_gl_texture>(qel_read_png_file(file), file);
        } catch (const qel_host_failure& failure) {
            qel_obs_log(config_, std::string(input.name) + ": " + failure.what() + "; the "
                                     + builtin_label(input.builtin) + " is shown instead");
        }
    }
    if (!texture)
        texture = std::make_unique<qel_gl_texture>(builtin_picture(input.builtin), builtin_label(input.builtin));
    p.session->set_texture(input.name, texture->handle());
    // The module holds the new handle now, so the old texture can go.
    p.textures[std::size_t(slot)] = std::move(texture);
    p.loaded_files[std::size_t(slot)] = file;
}

void qel_obs_scene::draw(double position, const qel_obs_values& values, std::uint8_t* rgba)
{
    qel_obs_scene_parts& p = *parts_;
    for (int i = 0; i < config_.texture_count; ++i)
        if (values.textures[std::size_t(i)] != p.loaded_files[std::size_t(i)])
            load_texture(i, values.textures[std::size_t(i)]);
    for (std::size_t i = 0; i < p.numbers.size(); ++i)
        p.numbers[i]->set_value(float(values.numbers[i]), 0);
    set_fit_viewport(width_, height_, values.fit);
    qel_start_scene_frame(p.position, float(position));
    p.session->render_frame(values.child && p.child_space ? qel_draw_child_cube : nullptr);
    p.reader->read(width_, height_, rgba);
}
