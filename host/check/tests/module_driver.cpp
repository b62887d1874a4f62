// SPDX-License-Identifier: MIT
#include "check/tests/module_driver.h"

#include "qel_failure.h"

#include "gl/host_frame_state.h"
#include "loading/text_string.h"
#include "loading/param_visit.h"
#include "loading/plugin_call.h"
#include "scene/builtin_textures.h"
#include "scene/child_cube.h"
#include "scene/scene_frame.h"

#include <GL/gl.h>

#include <charconv>
#include <type_traits>
#include <cmath>

// Sets up the GL context, plug-in, module and textures of a check, and draws frames whose rules
// are checked on the way. Set-up failures are caught and handed to context.fail, which is relied
// on not to return. qel_prepare_module builds everything around a scene; a check with several
// instances uses the smaller functions instead. qel_checked_frame attaches a frame_rules observer
// for one frame, and the session calls it back around begin_render and end_render. In qel_check_gl
// the host's frame state is set before the errors are drained, so that an error from the set-up is
// not blamed on the module.
std::unique_ptr<qel_headless_framebuffer> qel_check_gl(qel_check_context& context, int width, int height)
{
    context.step("making the GL context");
    std::unique_ptr<qel_headless_framebuffer> gl;
    try {
        gl = std::make_unique<qel_headless_framebuffer>(width, height);
    } catch (const qel_failure& failure) {
        context.fail(std::string("no headless GL context: ") + failure.what());
    }
    qel_start_host_frame_state();
    qel_drain_gl_errors();
    return gl;
}

std::shared_ptr<qel_plugin_library> qel_check_open(qel_check_context& context)
{
    context.step("opening the plug-in");
    try {
        return qel_plugin_library::open(context.plugin_path());
    } catch (const std::exception& failure) {
        context.fail(failure.what());
    }
}

std::unique_ptr<qel_module_session> qel_check_module(qel_check_context& context,
                                                     const std::shared_ptr<qel_plugin_library>& library)
{
    context.step("create_new_module(" + std::to_string(context.module_index()) + "), describe, create_parameters");
    try {
        return std::make_unique<qel_module_session>(library, context.module_index());
    } catch (const std::exception& failure) {
        context.fail(failure.what());
    }
}

qel_check_textures qel_check_textures::make()
{
    qel_check_textures textures;
    textures.base = std::make_unique<qel_gl_texture>(qel_builtin_base_texture(), "the built-in base texture");
    textures.detail = std::make_unique<qel_gl_texture>(qel_builtin_detail_texture(), "the built-in detail texture");
    return textures;
}

void qel_check_textures::supply(qel_module_session& session) const
{
    qel_param_list& inputs = session.inputs();
    // Counts texture inputs alone: for float, texture, float, texture the pictures are base, then
    // detail. Only handles are passed on, so this struct must outlive the frames drawn with them.
    int turn = 0;
    for (std::uint32_t i = 0; i < inputs.params.used_count(); ++i) {
        qel_visit_param(*inputs.params[i], qel_param_overloads{
            [&](qel_param_texture& texture) { texture.set_value(((turn++ % 2 == 0) ? *base : *detail).handle(), 0); },
            [](auto&) {},
        });
    }
}

void qel_require_no_gl_error(qel_check_context& context, const std::string& what)
{
    const std::string errors = qel_drain_gl_errors();
    if (!errors.empty())
        context.fail("GL error left pending " + what + ": " + errors);
}

void qel_require_depths(qel_check_context& context, const qel_gl_stack_depths& expected, const std::string& what)
{
    const qel_gl_stack_depths now = qel_gl_stack_depths::read();
    if (!(now == expected))
        context.fail("matrix stacks unbalanced " + what + ": " + now.text() + ", expected " + expected.text());
}

namespace {

// Runs a call into the module through the session. Running out of memory is the check's to
// report (against its memory limit): the bad_alloc the session's failure carries goes on as it
// was thrown.
template <typename Body>
decltype(auto) through_session(Body&& body)
{
    try {
        return body();
    } catch (const qel_failure& failure) {
        // The nested exception leaves from here in place of the failure that wraps it; the call
        // returns when nothing is nested, and only then does the original failure go on.
        std::rethrow_if_nested(failure);
        throw;
    }
}

// A prepare call checked: it returns true, leaves no GL error and the stacks as deep.
template <typename Call>
void checked_prepare(qel_check_context& context, const std::string& what, Call&& call)
{
    context.step(what);
    // Read before the call, as the depths to compare with. A false return is reported ahead of GL
    // errors, and those ahead of the stacks, so a call that breaks several rules is named by the
    // first in that order.
    const qel_gl_stack_depths before = qel_gl_stack_depths::read();
    if (!call())
        context.fail(what + " returned false with the GL context current");
    qel_require_no_gl_error(context, "after " + what);
    qel_require_depths(context, before, "after " + what);
}

// The rules of a frame, checked at the steps the session shows its observer. Attached for one
// frame; what fails throws out of the session's frame (qel_check_context::fail).
class frame_rules final : public qel_frame_observer {
public:
    // Keeps references to `what` and `hooks`, so both must outlive the observer. The default
    // `hooks` of qel_checked_frame does: a default argument lives until the caller's full
    // expression ends.
    frame_rules(qel_check_context& context, qel_module_session& session, const std::string& what,
                const qel_frame_hooks& hooks, bool with_child)
        : context_(context), session_(session), what_(what), hooks_(hooks), with_child_(with_child)
    {
        session_.observe_frames(this);
    }
    // Runs when a rule throws as well, so the session is not left calling a destroyed observer.
    ~frame_rules() { session_.observe_frames(nullptr); }

    // A copy would not be the attached observer, yet its destructor would detach the original.
    frame_rules(const frame_rules&) = delete;
    frame_rules& operator=(const frame_rules&) = delete;

    void before_begin_render() override
    {
        // The hook runs before the depths are read, so matrices it pushes belong to the baseline:
        // if it takes a stack from 1 to 2, the module must come back to 2, not 1.
        if (hooks_.before_begin_render)
            hooks_.before_begin_render();
        before_ = qel_gl_stack_depths::read();
        context_.step("begin_render, " + what_);
    }

    void after_begin_render(bool drew, qel_param_render* render_out) override
    {
        qel_require_no_gl_error(context_, "after begin_render (" + what_ + ")");
        if (render_out != nullptr) {
            const int* value = render_out->current_value();
            if (value == nullptr)
                context_.fail("render_out has no value after begin_render (" + what_ + ")");
            if (*value != 0 && *value != 1)
                context_.fail("render_out is " + std::to_string(*value) + " after begin_render (" + what_
                              + "); a module writes 1 when it drew, 0 when it did not");
        }
        // A module that drew may leave matrices pushed for the child, and after_end_render judges
        // them. One that did not draw gets no end_render, so its depths must match already here: 1
        // before and 2 now fails.
        if (!drew) {
            const qel_gl_stack_depths now = qel_gl_stack_depths::read();
            if (!(now == before_))
                context_.fail("render_out said not drawn, but begin_render left the matrix stacks at " + now.text()
                              + " (before: " + before_.text() + "); the host calls no end_render then (" + what_ + ")");
            return;
        }
        // Named now because the child and end_render run before the next callback; a crash there
        // would otherwise be put down to begin_render.
        context_.step(std::string(with_child_ ? "the child and end_render, " : "end_render, ") + what_);
    }

    void after_end_render() override
    {
        qel_require_no_gl_error(context_, "after end_render (" + what_ + ")");
        qel_require_depths(context_, before_, "after the frame (" + what_ + ")");
    }

private:
    qel_check_context& context_;
    qel_module_session& session_;
    const std::string& what_;
    const qel_frame_hooks& hooks_;
    bool with_child_;
    qel_gl_stack_depths before_{};
};

} // namespace

void qel_check_prepare(qel_check_context& context, qel_module_session& session, const std::string& what)
{
    checked_prepare(context, what, [&session] { return through_session([&session] { return session.prepare(); }); });
}

void qel_check_prepare_again(qel_check_context& context, qel_module_session& session, const std::string& what)
{
    checked_prepare(context, what, [&session] {
        return through_session([&session] {
            return qel_call_plugin("prepare", session.label(), [&session] { return session.module()->prepare(); });
        });
    });
}

qel_frame_outcome qel_checked_frame(qel_check_context& context, qel_prepared_module& m, const std::string& what,
                                    const qel_frame_hooks& hooks, bool with_child)
{
    m.scene->set_child(with_child ? qel_child_kind::cube : qel_child_kind::none);
    // Must live through the draw: its destructor takes the observer off the session again.
    const frame_rules rules(context, *m.session, what, hooks, with_child);
    qel_frame_outcome outcome;
    outcome.drew = through_session([&m] { return m.scene->draw(); });
    return outcome;
}

qel_frame_outcome qel_checked_frame(qel_check_context& context, qel_module_session& session, const std::string& what)
{
    // Declared before `rules`, which refers to it, and so destroyed after it.
    const qel_frame_hooks none;
    const frame_rules rules(context, session, what, none, true);
    qel_start_scene_frame(nullptr, 0.0f);
    qel_frame_outcome outcome;
    outcome.drew = through_session([&session] { return session.render_frame(qel_draw_child_cube); });
    return outcome;
}

int qel_float_arity(qel_module_param_abs* param)
{
    // The lambda is compiled for each parameter type, so the arity is a constant of that type;
    // decltype(typed) is a reference, which remove_cvref_t strips before the constant is looked
    // up.
    return qel_visit_param(*param, [](auto& typed) { return qel_float_components<std::remove_cvref_t<decltype(typed)>>; });
}

bool qel_set_float_input(qel_module_param_abs* param, float value)
{
    return qel_visit_param(*param, [value](auto& typed) {
        constexpr int arity = qel_float_components<std::remove_cvref_t<decltype(typed)>>;
        // For other types `if constexpr` drops the loop altogether, so their set_value need not
        // accept a float and an index.
        if constexpr (arity > 0)
            for (int i = 0; i < arity; ++i)
                typed.set_value(value, i);
        return arity > 0;
    });
}

std::vector<float> qel_float_values(qel_module_param_abs* param)
{
    return qel_visit_param(*param, [](auto& typed) {
        constexpr int arity = qel_float_components<std::remove_cvref_t<decltype(typed)>>;
        if constexpr (arity > 0) {
            // The components are copied out, so the result keeps its values when the input is set
            // later. A null pointer means no value and falls through to the empty vector.
            const float* values = typed.current_value();
            if (values != nullptr)
                return std::vector<float>(values, values + arity);
        }
        return std::vector<float>();
    });
}

// Writes as many components as `values` holds without comparing that with the input's arity, so
// the caller must give no more than qel_float_arity of them.
void qel_set_float_values(qel_module_param_abs* param, const std::vector<float>& values)
{
    qel_visit_param(*param, [&values](auto& typed) {
        if constexpr (qel_float_components<std::remove_cvref_t<decltype(typed)>> > 0)
            for (std::size_t i = 0; i < values.size(); ++i)
                typed.set_value(values[i], std::int32_t(i));
    });
}

std::string qel_float_text(float value)
{
    // NaN is handled apart, its sign showing only through signbit. Other values take the shorter
    // of plain and exponent form: 0.5 gives "0.5" and 1e30 gives "1e+30". At most 15 characters
    // are needed, well inside the buffer.
    if (std::isnan(value))
        return std::signbit(value) ? "-nan" : "nan";
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

qel_prepared_module qel_prepare_module(qel_check_context& context, int side, bool prepare)
{
    qel_prepared_module prepared;
    prepared.gl = qel_check_gl(context, side, side);
    context.step("opening the plug-in, create_new_module(" + std::to_string(context.module_index())
                 + "), describe, create_parameters");
    qel_scene_settings settings;
    settings.plugin_path = context.plugin_path();
    settings.module_index = context.module_index();
    // The spec texts are checks of their own (declaration.*): a frame check runs whatever they say.
    settings.require_consistent_specs = false;
    settings.child = qel_child_kind::cube;
    try {
        prepared.scene = std::make_unique<qel_scene>(settings);
        // Borrowed from the scene, and still valid after `prepared` is moved to the caller, since
        // the scene is held by pointer and stays where it is.
        prepared.session = &prepared.scene->session();
        // Every texture input gets one of the two pictures, in turn.
        std::vector<qel_input_value> textures;
        qel_param_list& inputs = prepared.session->inputs();
        for (std::uint32_t i = 0; i < inputs.params.used_count(); ++i)
            qel_visit_param(*inputs.params[i], qel_param_overloads{
                [&textures](qel_param_texture& texture) {
                    // textures.size() counts the texture inputs met so far: the first gets base at
                    // 0, the second detail at 1.
                    textures.push_back(qel_input_value::builtin_texture(
                        qel_to_string(texture.name), "",
                        textures.size() % 2 == 0 ? qel_builtin_picture::base : qel_builtin_picture::detail));
                },
                [](auto&) {},
            });
        prepared.scene->set_inputs(textures);
        prepared.scene->upload();
    } catch (const std::exception& failure) {
        context.fail(failure.what());
    }
    if (prepare)
        qel_check_prepare(context, *prepared.session, "prepare");
    return prepared;
}
