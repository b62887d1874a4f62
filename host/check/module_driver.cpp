// SPDX-License-Identifier: MIT
#include "check/module_driver.h"

#include "qel_failure.h"

#include "gl/host_frame_state.h"
#include "loading/text_string.h"
#include "loading/param_visit.h"
#include "scene/builtin_textures.h"
#include "scene/child_cube.h"

#include <GL/gl.h>

#include <charconv>
#include <type_traits>
#include <cmath>

std::unique_ptr<qel_headless_framebuffer> qel_check_gl(qel_check_context& context, int width, int height)
{
    context.step("making the GL context");
    std::unique_ptr<qel_headless_framebuffer> gl;
    try {
        // Only a qel_failure is turned into the message about the missing context; other
        // exceptions travel on to the handlers around the check.
        gl = std::make_unique<qel_headless_framebuffer>(width, height);
    } catch (const qel_failure& failure) {
        context.fail(std::string("no headless GL context: ") + failure.what());
    }
    qel_start_host_frame_state();
    // Errors left by the set-up are dropped here, so that they are not blamed on the module by the
    // first qel_require_no_gl_error.
    qel_drain_gl_errors();
    return gl;
}

std::shared_ptr<qel_plugin_library> qel_check_open(qel_check_context& context)
{
    context.step("opening the plug-in");
    try {
        return qel_plugin_library::open(context.plugin_path());
    } catch (const std::exception& failure) {
        // No return follows in this handler, so the function relies on context.fail not returning.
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
    // Counts texture inputs only, not positions in the list: for a float and three textures the
    // textures get base, detail, base. The session receives handles while the textures stay owned
    // here, so this object has to outlive the frames drawn with them.
    int turn = 0;
    for (std::uint32_t i = 0; i < inputs.params.used_count(); ++i) {
        qel_visit_param(*inputs.params[i], qel_param_overloads{
            [&](qel_param_texture& texture) { texture.set_value(((turn++ % 2 == 0) ? *base : *detail).handle(), 0); },
            [](auto&) {},
        });
    }
}

void qel_clear_frame()
{
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    // glClear obeys the scissor box and the colour and depth masks, so any of these still set at
    // the call limits what is cleared.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void qel_require_no_gl_error(qel_check_context& context, const std::string& what)
{
    const std::string errors = qel_drain_gl_errors();
    if (!errors.empty())
        context.fail("GL error left pending " + what + ": " + errors);
}

// The expected depths are those the caller read before it called into the module, so the stacks
// need not be empty, only back where they were.
void qel_require_depths(qel_check_context& context, const qel_gl_stack_depths& expected, const std::string& what)
{
    const qel_gl_stack_depths now = qel_gl_stack_depths::read();
    if (!(now == expected))
        context.fail("matrix stacks unbalanced " + what + ": " + now.text() + ", expected " + expected.text());
}

void qel_check_prepare(qel_check_context& context, qel_module_session& session, const std::string& what)
{
    context.step(what);
    // Has to be read before prepare runs, as it is the measure for the comparison at the end.
    const qel_gl_stack_depths before = qel_gl_stack_depths::read();
    if (!session.module()->prepare())
        context.fail(what + " returned false with the GL context current");
    qel_require_no_gl_error(context, "after " + what);
    qel_require_depths(context, before, "after " + what);
}

// Runs one frame in the host's order: begin_render, the render_out verdict, then the child if
// asked for, and end_render. When the module says it did not draw, the function returns early with
// `drew` false and end_render is not called.
qel_frame_outcome qel_checked_frame(qel_check_context& context, qel_module_session& session, const std::string& what,
                                    bool with_child)
{
    qel_module* module = session.module();
    // Compared only once the frame is over if the module drew, because begin_render may leave
    // matrices pushed for the child, and end_render pops them.
    const qel_gl_stack_depths before = qel_gl_stack_depths::read();
    context.step("begin_render, " + what);
    module->begin_render();
    qel_require_no_gl_error(context, "after begin_render (" + what + ")");

    qel_frame_outcome outcome;
    if (qel_param_render* out = session.render_output()) {
        const int* value = out->current_value();
        if (value == nullptr)
            context.fail("render_out has no value after begin_render (" + what + ")");
        // Anything but 0 and 1 is refused here, so a 2 is not taken for "drawn".
        if (*value != 0 && *value != 1)
            context.fail("render_out is " + std::to_string(*value) + " after begin_render (" + what
                         + "); a module writes 1 when it drew, 0 when it did not");
        outcome.drew = *value == 1;
    } else {
        // A module without a render_out output cannot say that it did not draw, so its frame
        // counts as drawn.
        outcome.drew = true;
    }
    if (!outcome.drew) {
        const qel_gl_stack_depths now = qel_gl_stack_depths::read();
        // With no end_render to come, begin_render must have popped whatever it pushed before it
        // returned.
        if (!(now == before))
            context.fail("render_out said not drawn, but begin_render left the matrix stacks at " + now.text()
                         + " (before: " + before.text() + "); the host calls no end_render then (" + what + ")");
        return outcome;
    }
    context.step(std::string(with_child ? "the child and end_render, " : "end_render, ") + what);
    // Drawn between the two calls, so the cube is subject to the matrices and state begin_render
    // set up.
    if (with_child)
        qel_draw_child_cube();
    module->end_render();
    qel_require_no_gl_error(context, "after end_render (" + what + ")");
    qel_require_depths(context, before, "after the frame (" + what + ")");
    return outcome;
}

// The number of float components is fixed by the parameter's type at compile time; 0 marks a type
// that holds no floats.
int qel_float_arity(qel_module_param_abs* param)
{
    return qel_visit_param(*param, [](auto& typed) { return qel_float_components<std::remove_cvref_t<decltype(typed)>>; });
}

// Writes the same value to every component: 0.5 on a three-component parameter gives 0.5, 0.5,
// 0.5. A parameter without floats is left alone, and the result is false.
bool qel_set_float_input(qel_module_param_abs* param, float value)
{
    return qel_visit_param(*param, [value](auto& typed) {
        constexpr int arity = qel_float_components<std::remove_cvref_t<decltype(typed)>>;
        // `if constexpr` drops the loop for the other types, whose set_value need not accept a
        // float.
        if constexpr (arity > 0)
            for (int i = 0; i < arity; ++i)
                typed.set_value(value, i);
        return arity > 0;
    });
}

// Returns a copy, which later changes to the parameter do not touch. An empty vector means either
// that the type has no floats or that there is no current value yet.
std::vector<float> qel_float_values(qel_module_param_abs* param)
{
    return qel_visit_param(*param, [](auto& typed) {
        constexpr int arity = qel_float_components<std::remove_cvref_t<decltype(typed)>>;
        if constexpr (arity > 0) {
            const float* values = typed.current_value();
            if (values != nullptr)
                return std::vector<float>(values, values + arity);
        }
        return std::vector<float>();
    });
}

// Puts back what qel_float_values returned. The vector's length sets how many components are
// written, so it must not exceed the parameter's own count; an empty vector changes nothing.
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
    // Handled apart so that the text shows the sign and is the same with every C++ library.
    if (std::isnan(value))
        return std::signbit(value) ? "-nan" : "nan";
    char text[32];
    // Without a precision, to_chars gives the shortest text that reads back as the same float:
    // 0.1f becomes "0.1". It fits easily in 32 characters and has no terminator, so result.ptr
    // marks the end.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

qel_prepared_module qel_prepare_module(qel_check_context& context, int side, bool prepare)
{
    qel_prepared_module prepared;
    // The context comes first, because the scene's upload and the module's prepare need it
    // current.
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
        // Points into the scene, which `prepared` owns through a unique_ptr: moving `prepared`
        // leaves the scene where it is, so the pointer holds for as long as the scene lives.
        prepared.session = &prepared.scene->session();
        // Every texture input gets one of the two pictures, in turn.
        std::vector<qel_input_value> textures;
        qel_param_list& inputs = prepared.session->inputs();
        for (std::uint32_t i = 0; i < inputs.params.used_count(); ++i)
            if (inputs.params[i]->type_code == param_texture)
                textures.push_back(qel_input_value::builtin_texture(
                    qel_to_string(inputs.params[i]->name), "",
                    textures.size() % 2 == 0 ? qel_builtin_picture::base : qel_builtin_picture::detail));
        prepared.scene->set_inputs(textures);
        prepared.scene->upload();
    } catch (const std::exception& failure) {
        context.fail(failure.what());
    }
    // Stands outside the try block, so that a failure raised by qel_check_prepare goes on
    // unchanged and is not caught and reported again. With `prepare` false the caller makes that
    // call itself.
    if (prepare)
        qel_check_prepare(context, *prepared.session, "prepare");
    return prepared;
}
