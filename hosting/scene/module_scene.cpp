#include "scene/module_scene.h"

#include "loading/text_string.h"
#include "qel_failure.h"
#include "scene/builtin_textures.h"
#include "scene/child_cube.h"
#include "scene/image_file.h"
#include "scene/scene_frame.h"

#include <GL/gl.h>

#include <cmath>

namespace {

constexpr char position_input[] = "position";
constexpr char base_texture_input[] = "tex0";
constexpr char detail_texture_input[] = "tex1";

qel_rgba_image builtin_picture(qel_builtin_picture picture)
{
    return picture == qel_builtin_picture::detail ? qel_builtin_detail_texture() : qel_builtin_base_texture();
}

const char* builtin_label(qel_builtin_picture picture)
{
    return picture == qel_builtin_picture::detail ? "built-in detail texture" : "built-in base texture";
}

// The picture of a file, refused from its header when it is beyond GL's texture limit instead
// of being decoded first.
qel_rgba_image picture_for_gl(const std::string& file)
{
    GLint max_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    return qel_read_png_file(file, int(max_side));
}

// A failure of the caller's request, told with the caller's label for what it asked.
template <typename Make>
auto labelled(const std::string& label, Make make)
{
    try {
        return make();
    } catch (const qel_failure& failure) {
        if (failure.kind() != qel_failure_kind::bad_request || label.empty())
            throw;
        qel_fail(qel_failure_kind::bad_request, label + ": " + failure.what());
    }
}

} // namespace

qel_scene::qel_scene(const qel_scene_settings& settings) : settings_(settings)
{
    auto library = qel_plugin_library::open(settings_.plugin_path);
    session_ = labelled(settings_.module_label, [&] {
        return std::make_unique<qel_module_session>(library, settings_.module_index);
    });
    if (settings_.require_consistent_specs)
        session_->require_consistent_specs();
    module_position_ = static_cast<qel_param_float*>(session_->find_input(position_input, param_float));
    has_child_space_ = qel_has_child_space(*session_);
    if (settings_.child == qel_child_kind::module && has_child_space_) {
        child_module_ = std::make_unique<qel_child_module>(settings_.child_plugin_path, settings_.child_module_index,
                                                           settings_.child_label);
        draw_child_module_ = [this] { child_module_->draw(frame_position_); };
    }
}

qel_scene::~qel_scene()
{
    // The parameters hold copies of the texture handles: they go before the GL textures. The
    // child goes before the module it is drawn in.
    child_module_.reset();
    session_.reset();
    textures_.clear();
}

void qel_scene::set_inputs(const std::vector<qel_input_value>& values)
{
    for (const qel_input_value& value : values) {
        const bool required = value.need == qel_input_need::required;
        const auto missing = [&](const char* what) {
            qel_fail(qel_failure_kind::plugin, session_->label() + " has no " + what + " " + value.name
                                                   + (value.label.empty() ? "" : " (needed for " + value.label + ")"));
        };
        if (value.is_texture()) {
            auto* param = static_cast<qel_param_texture*>(session_->find_input(value.name, param_texture));
            if (param == nullptr && required)
                missing("texture input");
            texture_input input{value, param, qel_rgba_image(), nullptr};
            // Without GL only the file's header is read: the picture itself is read in
            // upload(), where GL's texture limit is known.
            if (value.kind == qel_input_value::form::texture_file)
                qel_read_png_header(value.file);
            else if (value.kind == qel_input_value::form::builtin_texture)
                input.picture = builtin_picture(value.picture);
            if (texture_input* given = find_texture(value.name))
                *given = std::move(input);
            else
                textures_.push_back(std::move(input));
            continue;
        }
        qel_module_param_abs* param = session_->find_input(value.name, param_float);
        if (param == nullptr)
            param = session_->find_input(value.name, param_int);
        if (param == nullptr && required)
            missing("float or int input");
        number_input input{value.name, param, value.from, value.to, value.from};
        if (number_input* given = find_number(value.name))
            *given = std::move(input);
        else
            numbers_.push_back(std::move(input));
    }
}

bool qel_scene::animates_inputs() const
{
    for (const number_input& input : numbers_)
        if (input.from != input.to)
            return true;
    return false;
}

bool qel_scene::has_input(std::string_view name)
{
    qel_param_list& inputs = session_->inputs();
    for (std::uint32_t i = 0; i < inputs.params.used_count(); ++i)
        if (qel_to_string(inputs.params[i]->name) == name)
            return true;
    return false;
}

qel_scene::number_input* qel_scene::find_number(std::string_view name)
{
    for (number_input& input : numbers_)
        if (input.name == name)
            return &input;
    return nullptr;
}

qel_scene::texture_input* qel_scene::find_texture(std::string_view name)
{
    for (texture_input& input : textures_)
        if (input.value.name == name)
            return &input;
    return nullptr;
}

void qel_scene::set_param(const number_input& input)
{
    if (input.param == nullptr)
        return;
    if (input.param->type_code == param_int)
        static_cast<qel_param_int*>(input.param)->set_value(int(std::llround(input.now)), 0);
    else
        static_cast<qel_param_float*>(input.param)->set_value(float(input.now), 0);
}

void qel_scene::hand_over(texture_input& input)
{
    if (input.param != nullptr && input.texture)
        input.param->set_value(input.shown ? input.texture->handle() : qel_texture(), 0);
}

qel_texture qel_scene::handle_of(std::string_view name)
{
    const texture_input* input = find_texture(name);
    return input != nullptr && input->texture ? input->texture->handle() : qel_texture();
}

void qel_scene::upload()
{
    for (texture_input& input : textures_) {
        if (input.value.kind == qel_input_value::form::texture_file)
            input.texture = std::make_unique<qel_gl_texture>(picture_for_gl(input.value.file), input.value.file);
        else if (input.value.kind == qel_input_value::form::builtin_texture)
            input.texture = std::make_unique<qel_gl_texture>(input.picture, builtin_label(input.value.picture));
        // The picture is in GL now.
        input.picture = qel_rgba_image();
        hand_over(input);
    }
    for (const number_input& input : numbers_)
        set_param(input);
    uploaded_ = true;
}

void qel_scene::prepare()
{
    session_->prepare();
    if (child_module_)
        child_module_->start(handle_of(base_texture_input), handle_of(detail_texture_input));
}

void qel_scene::set_number(std::string_view name, double value)
{
    number_input* input = find_number(name);
    if (input == nullptr)
        qel_fail(qel_failure_kind::bad_request, "the scene was given no input " + std::string(name));
    input->from = input->to = input->now = value;
    set_param(*input);
}

void qel_scene::set_texture(std::string_view name, const qel_texture& texture)
{
    texture_input* input = find_texture(name);
    if (input == nullptr)
        qel_fail(qel_failure_kind::bad_request, "the scene was given no texture input " + std::string(name));
    if (input->param != nullptr)
        input->param->set_value(texture, 0);
}

void qel_scene::set_texture_file(std::string_view name, const std::string& file)
{
    texture_input* input = find_texture(name);
    if (input == nullptr)
        qel_fail(qel_failure_kind::bad_request, "the scene was given no texture input " + std::string(name));
    auto texture = std::make_unique<qel_gl_texture>(picture_for_gl(file), file);
    std::swap(input->texture, texture);
    input->value.kind = qel_input_value::form::texture_file;
    input->value.file = file;
    // The module holds the new handle once handed over, so the old texture can go after it.
    hand_over(*input);
}

void qel_scene::set_builtin_texture(std::string_view name, qel_builtin_picture picture)
{
    texture_input* input = find_texture(name);
    if (input == nullptr)
        qel_fail(qel_failure_kind::bad_request, "the scene was given no texture input " + std::string(name));
    auto texture = std::make_unique<qel_gl_texture>(builtin_picture(picture), builtin_label(picture));
    std::swap(input->texture, texture);
    input->value.kind = qel_input_value::form::builtin_texture;
    input->value.picture = picture;
    hand_over(*input);
}

void qel_scene::show_texture(std::string_view name, bool shown)
{
    texture_input* input = find_texture(name);
    if (input == nullptr)
        return;
    input->shown = shown;
    hand_over(*input);
    if (child_module_ && input->texture)
        child_module_->set_texture(name, shown ? input->texture->handle() : qel_texture());
}

bool qel_scene::draw(double progress)
{
    qel_start_scene_frame(nullptr, 0.0f);
    for (number_input& input : numbers_) {
        if (input.from == input.to)
            continue;
        input.now = input.from + (input.to - input.from) * progress;
        set_param(input);
    }
    // The child follows the position the module has this frame, whoever set it.
    if (module_position_ != nullptr)
        frame_position_ = *module_position_->value_at(0);
    else if (const number_input* position = find_number(position_input))
        frame_position_ = float(position->now);
    if (has_child_space_ && settings_.child == qel_child_kind::cube)
        return session_->render_frame(qel_draw_child_cube);
    if (has_child_space_ && settings_.child == qel_child_kind::module && child_module_)
        return session_->render_frame(draw_child_module_);
    return session_->render_frame(nullptr);
}
