// SPDX-License-Identifier: MIT
// hostile_host: calls out of the order the engine keeps, as a careless host might make them:
// end_render without begin_render, two begin_render in a row, a frame before prepare. A module
// correct in the engine may fail them, so they run only from strictness 7, above the default
// that judges the contract; a module that survives them survives such hosts too.
#include "check/tests/check_catalogue.h"
#include "check/tests/module_driver.h"

#include "loading/plugin_call.h"
#include "scene/child_cube.h"
#include "scene/scene_frame.h"

#include <GL/gl.h>

namespace {

// The session keeps the engine's order, so these calls go to the module directly; what they
// throw is still named with the call.
void begin_render(qel_prepared_module& m)
{
    qel_call_plugin("begin_render", m.session->label(), [&m] { m.module().begin_render(); });
}

void end_render(qel_prepared_module& m)
{
    qel_call_plugin("end_render", m.session->label(), [&m] { m.module().end_render(); });
}

void check_end_render_without_begin(qel_check_context& context)
{
    auto m = qel_prepare_module(context, context.settings().frame_size);
    const qel_gl_stack_depths before = qel_gl_stack_depths::read();
    context.step("end_render on a module that has drawn no frame");
    end_render(m);
    qel_require_no_gl_error(context, "after end_render without begin_render");
    qel_require_depths(context, before, "after end_render without begin_render (it popped the host's matrices)");
    qel_checked_frame(context, m, "a frame after a stray end_render");
    context.step("end_render again after a whole frame");
    end_render(m);
    qel_require_no_gl_error(context, "after a second end_render after a frame");
    qel_require_depths(context, before, "after a second end_render after a frame");
    context.pass("stray end_render calls popped nothing and raised no GL error");
}

void check_begin_render_twice(qel_check_context& context)
{
    auto m = qel_prepare_module(context, context.settings().frame_size);
    qel_start_scene_frame(nullptr, 0.0f);
    const qel_gl_stack_depths before = qel_gl_stack_depths::read();
    context.step("begin_render twice in a row");
    begin_render(m);
    begin_render(m);
    qel_require_no_gl_error(context, "after two begin_render in a row");
    const bool drew = qel_module_session::drew(m.session->render_output());
    if (drew) {
        context.step("end_render after two begin_render");
        end_render(m);
        qel_require_no_gl_error(context, "after end_render following two begin_render");
    }
    qel_require_depths(context, before, std::string("after two begin_render and ") + (drew ? "one end_render" : "no end_render")
                                            + " (the second begin_render pushed again)");
    qel_checked_frame(context, m, "a frame after two begin_render");
    context.pass("the second begin_render left nothing more to undo than the first");
}

void check_begin_render_before_prepare(qel_check_context& context)
{
    auto m = qel_prepare_module(context, context.settings().frame_size, /*prepare=*/false);
    // The session draws no frame before prepare: this one is the module's alone.
    qel_start_scene_frame(nullptr, 0.0f);
    const qel_gl_stack_depths before = qel_gl_stack_depths::read();
    context.step("begin_render, a frame before prepare");
    begin_render(m);
    qel_require_no_gl_error(context, "after begin_render (a frame before prepare)");
    const bool early = qel_module_session::drew(m.session->render_output());
    if (early) {
        context.step("the child and end_render, a frame before prepare");
        qel_draw_child_cube();
        end_render(m);
        qel_require_no_gl_error(context, "after end_render (a frame before prepare)");
    }
    qel_require_depths(context, before, "after the frame (a frame before prepare)");
    qel_check_prepare(context, *m.session, "prepare after a frame was asked for");
    qel_checked_frame(context, m, "the first frame after a late prepare");
    context.pass(std::string("the frame before prepare was ") + (early ? "drawn" : "skipped") + ", soundly; then it drew");
}

} // namespace

std::vector<qel_check_test> qel_hostile_host_checks()
{
    return {
        {"hostile_host.end_render_without_begin",
         "hostile host: end_render with no begin_render before it, and again after a frame, pops nothing and raises no "
         "GL error", 7, true, check_end_render_without_begin, "frames.at_defaults"},
        {"hostile_host.begin_render_twice", "hostile host: two begin_render in a row leave no more to undo than one", 7,
         true, check_begin_render_twice, "frames.at_defaults"},
        {"hostile_host.begin_render_before_prepare",
         "hostile host: a frame asked for before prepare is sound (drawn or skipped), and prepare after it works", 7,
         true, check_begin_render_before_prepare, "frames.at_defaults"},
    };
}
