// SPDX-License-Identifier: MIT
#include "scene/module_scene.h"

#include "qel_failure.h"
#include "engine_conventions.h"
#include "loading/param_visit.h"
#include "scene/builtin_textures.h"
#include "scene/child_cube.h"
#include "scene/image_file.h"
#include "scene/scene_frame.h"

#include <GL/gl.h>

#include <cmath>
#include <type_traits>

namespace {

// The scene files child and module values in the same lists, so the prefix keeps a child's input
// apart from a module input of the same name. It must match child_key(), which the texture lookups
// use.
std::string key_of(const qel_input_value& value)
{
    return value.target == qel_input_target::child ? qel_child_input_prefix + value.name : value.name;
}

std::string child_key(std::string_view name)
{
    return qel_child_input_prefix + std::string(name);
}

// Whether a number of so many components fits a parameter: one for float and int, three for
// float3, four for float4.
bool takes_number(qel_module_param_abs& param, int components)
{
    // The int handler is an exact match and so wins over the generic one, which sees every other
    // parameter type.
    return qel_visit_param(param, qel_param_overloads{[&](qel_param_int&) { return components == 1; },
                                                      [&](auto& typed) {
                                                          using type = std::remove_reference_t<decltype(typed)>;
                                                          // The test for more than zero rejects parameter
                                                          // types without float components even for a count of
                                                          // 0. A float3 has 3, so a value of 3 components fits
                                                          // it and one of 1 or 4 does not.
                                                          return qel_float_components<type> > 0
                                                                 && components == qel_float_components<type>;
                                                      }});
}

const char* number_kind(int components)
{
    return components == 3 ? "float3 input" : components == 4 ? "float4 input" : "float or int input";
}

qel_rgba_image builtin_picture(qel_builtin_picture picture)
{
    return picture == qel_builtin_picture::detail ? qel_builtin_detail_texture() : qel_builtin_base_texture();
}

// The picture of a file, refused from its header when it is beyond GL's texture limit instead
// of being decoded first.
qel_rgba_image picture_for_gl(const std::string& file)
{
    // The query needs a current GL context, which is why files are decoded in upload() and
    // set_texture_file() and not in set_inputs().
    GLint max_side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_side);
    return qel_read_png_file(file, int(max_side));
}

} // namespace

qel_scene::qel_scene(const qel_scene_settings& settings) : settings_(settings)
{
    session_ = qel_open_module_session(settings_.plugin_path, settings_.module_index, settings_.module_label);
    if (settings_.require_consistent_specs)
        session_->require_consistent_specs();
    module_position_ = session_->find_input<qel_param_float>(qel_position_input);
    has_child_space_ = qel_has_child_space(*session_);
    // The child's plug-in is opened only when the module can show a child. Otherwise child_module_
    // stays null, which session_for() and draw_module() test for.
    if (settings_.child == qel_child_kind::module && has_child_space_) {
        child_module_ = std::make_unique<qel_child_module>(settings_.child_plugin_path, settings_.child_module_index,
                                                           settings_.child_label);
        // The callable reads frame_position_ when it runs, not when it is made, so draw_module()
        // must set the position before rendering. Capturing this is sound because a scene can be
        // neither copied nor moved.
        draw_child_module_ = [this] { child_module_->draw(frame_position_); };
    }
}

qel_scene::~qel_scene()
{
    // The parameters hold copies of the texture handles: they go before the GL textures. The
    // child goes before the module it is drawn in.
    child_module_.reset();
    // This has to be explicit: session_ is declared before textures_, so the implicit member order
    // would destroy the textures first.
    session_.reset();
    textures_.clear();
}

// Picks the session whose inputs a value is looked up in. The null checks come before the position
// check, so the last line can use child_module_ without testing it.
qel_module_session* qel_scene::session_for(const qel_input_value& value)
{
    if (value.target == qel_input_target::module)
        return session_.get();
    const std::string label = value.label.empty() ? "" : value.label + ": ";
    if (child_module_ == nullptr && settings_.child == qel_child_kind::module)
        qel_fail(qel_failure_kind::bad_request,
                 label + session_->label() + " has no render input, so it has no child module to give " + value.name);
    if (child_module_ == nullptr)
        qel_fail(qel_failure_kind::bad_request, label + "there is no child module to give " + value.name
                                                    + " (the child is the built-in cube or nothing)");
    // draw_module() passes frame_position_ to the child on each draw, so a separate position for
    // it would have no place to act.
    if (value.name == qel_position_input)
        qel_fail(qel_failure_kind::bad_request, label + "the child module's position follows the module's");
    return &child_module_->session();
}

// Resolves each value to a parameter once and stores it under its key, so later setters work on
// the stored entry. An optional value without a matching input is stored too, with a null
// parameter: it can still be set by name, and its texture or position can still reach the child.
void qel_scene::set_inputs(const std::vector<qel_input_value>& values)
{
    for (const qel_input_value& value : values) {
        const bool required = value.need == qel_input_need::required;
        qel_module_session& session = *session_for(value);
        const std::string key = key_of(value);
        const auto missing = [&](const char* what) {
            qel_fail(qel_failure_kind::plugin, session.label() + " has no " + what + " " + value.name
                                                   + (value.label.empty() ? "" : " (needed for " + value.label + ")"));
        };
        if (value.is_texture()) {
            auto* param = session.find_input<qel_param_texture>(value.name);
            if (param == nullptr && required)
                missing("texture input");
            texture_input input{key, value, param, qel_rgba_image(), nullptr};
            // Without GL only the file's header is read: the picture itself is read in
            // upload(), where GL's texture limit is known.
            if (value.kind == qel_input_value::form::texture_file)
                qel_read_png_header(value.file);
            else if (value.kind == qel_input_value::form::builtin_texture)
                input.picture = builtin_picture(value.picture);
            // Overwriting in place keeps keys unique, so the lookups that return the first match
            // find the one entry there is.
            if (texture_input* given = find_texture(key))
                *given = std::move(input);
            else
                textures_.push_back(std::move(input));
            continue;
        }
        qel_module_param_abs* param = session.find_input(value.name);
        // An input of the wrong type counts as absent. A value of 3 components for a plain float
        // input fails as a missing float3 input when required, and is otherwise kept without a
        // parameter.
        if (param != nullptr && !takes_number(*param, value.components))
            param = nullptr;
        if (param == nullptr && required)
            missing(number_kind(value.components));
        // The last field is the current value, which begins at the start value, so upload() can
        // set it before any draw.
        number_input input{key, param, value.components, value.from, value.to, value.from};
        if (number_input* given = find_number(key))
            *given = std::move(input);
        else
            numbers_.push_back(std::move(input));
    }
    // Looked up again after the whole list is stored. The key has no child prefix, so it can only
    // match the module's position.
    position_number_ = number_index(qel_position_input);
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
    return session_->find_input(name) != nullptr;
}

// Slots hold this index and not a pointer: push_back() may move the entries, but none is removed
// or reordered, so an index keeps its meaning.
std::optional<std::size_t> qel_scene::number_index(std::string_view name) const
{
    for (std::size_t i = 0; i < numbers_.size(); ++i)
        if (numbers_[i].name == name)
            return i;
    return std::nullopt;
}

qel_scene::number_input* qel_scene::find_number(std::string_view name)
{
    const auto index = number_index(name);
    return index ? &numbers_[*index] : nullptr;
}

qel_scene::texture_input* qel_scene::find_texture(std::string_view name)
{
    for (texture_input& input : textures_)
        if (input.name == name)
            return &input;
    return nullptr;
}

void qel_scene::set_param(const number_input& input)
{
    if (input.param == nullptr)
        return;
    // An int input takes the nearest whole number, halves away from zero: going from 0 to 3,
    // progress 0.5 gives 1.5, which is set as 2.
    qel_visit_param(*input.param,
                    qel_param_overloads{[&](qel_param_int& param) { param.set_value(int(std::llround(input.now[0])), 0); },
                                        [&](auto& param) {
                                            using type = std::remove_reference_t<decltype(param)>;
                                            if constexpr (qel_float_components<type> > 0)
                                                for (int i = 0; i < qel_float_components<type>; ++i)
                                                    param.set_value(float(input.now[std::size_t(i)]), i);
                                        }});
}

void qel_scene::hand_over(texture_input& input)
{
    // An entry with no GL texture of its own, such as one the front end fills through
    // set_texture(), is left untouched here.
    if (input.param != nullptr && input.texture)
        input.param->set_value(input.shown ? input.texture->handle() : qel_texture(), 0);
}

qel_texture qel_scene::handle_of(std::string_view name)
{
    const texture_input* input = find_texture(name);
    return input != nullptr && input->texture ? input->texture->handle() : qel_texture();
}

qel_texture qel_scene::texture_for_child(std::string_view name)
{
    // The key needs a named local because the lookup takes a view of it, which must stay valid
    // until handle_of() returns.
    const std::string own = child_key(name);
    return handle_of(find_texture(own) != nullptr ? std::string_view(own) : name);
}

void qel_scene::upload()
{
    // Textures are made even for entries without a parameter, since texture_for_child() may still
    // pass them to the child.
    for (texture_input& input : textures_) {
        if (input.value.kind == qel_input_value::form::texture_file)
            input.texture = std::make_unique<qel_gl_texture>(picture_for_gl(input.value.file), input.value.file);
        else if (input.value.kind == qel_input_value::form::builtin_texture)
            input.texture = std::make_unique<qel_gl_texture>(input.picture, qel_builtin_picture_label(input.value.picture));
        // The picture is in GL now.
        input.picture = qel_rgba_image();
        hand_over(input);
    }
    for (const number_input& input : numbers_)
        set_param(input);
}

// Must follow upload(): before it the entries have no GL textures, and the child would be started
// with empty handles.
void qel_scene::prepare()
{
    session_->prepare();
    if (child_module_)
        child_module_->start(texture_for_child(qel_base_texture_input), texture_for_child(qel_detail_texture_input));
}

qel_scene::number_slot qel_scene::number_slot_of(std::string_view name)
{
    const auto index = number_index(name);
    if (!index)
        qel_fail(qel_failure_kind::bad_request, "the scene was given no input " + std::string(name));
    return {*index};
}

void qel_scene::set_number(number_slot slot, double value)
{
    number_input& input = numbers_[slot.index];
    // Start, end and current value all become the same, which also ends any animation of this
    // number. If only the current value changed, the next draw would overwrite it with the
    // interpolated one.
    input.from.fill(value);
    input.to = input.now = input.from;
    set_param(input);
}

void qel_scene::set_vector(number_slot slot, const std::array<double, 4>& value)
{
    number_input& input = numbers_[slot.index];
    input.from = input.to = input.now = value;
    set_param(input);
}

qel_scene::texture_input& qel_scene::given_texture(std::string_view name)
{
    texture_input* input = find_texture(name);
    if (input == nullptr)
        qel_fail(qel_failure_kind::bad_request, "the scene was given no texture input " + std::string(name));
    return *input;
}

void qel_scene::replace_texture(texture_input& input, std::unique_ptr<qel_gl_texture> texture)
{
    // After the swap the by-value argument owns the old texture and releases it on return, once
    // hand_over() has run. Assigning directly would delete the old texture while the module's
    // parameter still held its handle.
    std::swap(input.texture, texture);
    // The module holds the new handle once handed over, so the old texture can go after it.
    hand_over(input);
}

void qel_scene::set_texture(std::string_view name, const qel_texture& texture)
{
    texture_input& input = given_texture(name);
    // The handle goes straight to the parameter and is not recorded in the entry, so the front end
    // keeps the texture behind it alive.
    if (input.param != nullptr)
        input.param->set_value(texture, 0);
}

void qel_scene::set_texture_file(std::string_view name, const std::string& file)
{
    texture_input& input = given_texture(name);
    // The new texture is complete before anything is replaced, so a failure leaves both the old
    // texture and the entry's description of it as they were.
    replace_texture(input, std::make_unique<qel_gl_texture>(picture_for_gl(file), file));
    input.value.kind = qel_input_value::form::texture_file;
    input.value.file = file;
}

void qel_scene::set_builtin_texture(std::string_view name, qel_builtin_picture picture)
{
    texture_input& input = given_texture(name);
    replace_texture(input, std::make_unique<qel_gl_texture>(builtin_picture(picture), qel_builtin_picture_label(picture)));
    input.value.kind = qel_input_value::form::builtin_texture;
    input.value.picture = picture;
}

void qel_scene::show_texture(std::string_view name, bool shown)
{
    texture_input* input = find_texture(name);
    if (input == nullptr)
        return;
    // The flag is stored even when no texture exists yet, and upload() then honours it through
    // hand_over(). An unknown name is ignored here, whereas the other texture setters throw.
    input->shown = shown;
    hand_over(*input);
    // The child shows the module's texture of that name unless it was given its own.
    if (child_module_ && input->texture && input->value.target == qel_input_target::module
        && find_texture(child_key(name)) == nullptr)
        child_module_->set_texture(name, shown ? input->texture->handle() : qel_texture());
}

bool qel_scene::draw(const qel_frame_view& frame, double progress)
{
    qel_start_frame_in(frame);
    return draw_module(progress);
}

bool qel_scene::draw(double progress)
{
    // The null position leaves that input alone. Its value comes from the number inputs or from
    // whoever set the parameter directly.
    qel_start_scene_frame(nullptr, 0.0f);
    return draw_module(progress);
}

bool qel_scene::draw_module(double progress)
{
    for (number_input& input : numbers_) {
        // Constant numbers are not set again, so a value written to the parameter through the
        // session survives from frame to frame.
        if (input.from == input.to)
            continue;
        // Each value is computed from the two ends and not from the previous frame, so frames can
        // be drawn in any order. From 2 to 6, progress 0.25 gives 3.
        for (std::size_t i = 0; i < input.now.size(); ++i)
            input.now[i] = input.from[i] + (input.to[i] - input.from[i]) * progress;
        // Done before the position is read below, so the child gets this frame's position and not
        // the last one's.
        set_param(input);
    }
    // The child follows the position the module has this frame, whoever set it.
    if (module_position_ != nullptr)
        frame_position_ = *module_position_->value_at(0);
    else if (position_number_)
        frame_position_ = float(numbers_[*position_number_].now[0]);
    // The child kind is read on each draw, so set_child() takes effect with the next frame.
    if (has_child_space_ && settings_.child == qel_child_kind::cube)
        return session_->render_frame(qel_draw_child_cube);
    // set_child() can select the module kind when no child module was created. The pointer test
    // then lets the frame fall through to one without a child.
    if (has_child_space_ && settings_.child == qel_child_kind::module && child_module_)
        return session_->render_frame(draw_child_module_);
    return session_->render_frame(nullptr);
}
