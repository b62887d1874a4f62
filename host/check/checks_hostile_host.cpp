// SPDX-License-Identifier: MIT
// hostile_host: calls out of the order the engine keeps, as a careless host might make them:
// end_render without begin_render, two begin_render in a row, a frame before prepare. A module
// correct in the engine may fail them, so they run only from strictness 7, above the default
// that judges the contract; a module that survives them survives such hosts too.
#include "check/check_catalogue.h"
#include "check/module_driver.h"

#include <GL/gl.h>

namespace {

// Calls end_render once before any frame and once more after a complete one. The second call finds
// a module that notes "begun" in begin_render but never clears the note, and so would pop again.
void check_end_render_without_begin(qel_check_context& context)
{
    auto m = qel_prepare_module(context, context.settings().frame_size);
    // Read once after preparation and used for both comparisons; this holds because the whole
    // frame in between must itself leave the stacks balanced.
    const qel_gl_stack_depths before = qel_gl_stack_depths::read();
    context.step("end_render on a module that has drawn no frame");
    // Called on the module directly, outside the frame helper, so the GL error and the stack
    // depths have to be checked by hand below.
    m.module().end_render();
    // GL keeps an error until it is read, so it is asked for after each stray call; otherwise a
    // later call would be blamed for it.
    qel_require_no_gl_error(context, "after end_render without begin_render");
    qel_require_depths(context, before, "after end_render without begin_render (it popped the host's matrices)");
    qel_clear_frame();
    qel_checked_frame(context, *m.session, "a frame after a stray end_render");
    context.step("end_render again after a whole frame");
    m.module().end_render();
    qel_require_no_gl_error(context, "after a second end_render after a frame");
    qel_require_depths(context, before, "after a second end_render after a frame");
    context.pass("stray end_render calls popped nothing and raised no GL error");
}

// Calls begin_render twice and end_render at most once, then asks for the stack depths of before.
// A module has to notice that it has already begun, or undo the first beginning itself.
void check_begin_render_twice(qel_check_context& context)
{
    auto m = qel_prepare_module(context, context.settings().frame_size);
    const qel_gl_stack_depths before = qel_gl_stack_depths::read();
    qel_clear_frame();
    context.step("begin_render twice in a row");
    m.module().begin_render();
    m.module().begin_render();
    qel_require_no_gl_error(context, "after two begin_render in a row");
    // Works out whether the module says it drew. Without a render output it counts as drawn; with
    // one, only the value 1 counts, so 0 or no value at all means end_render is not called.
    const int* value = m.session->render_output() != nullptr ? m.session->render_output()->current_value() : nullptr;
    const bool drew = m.session->render_output() == nullptr || (value != nullptr && *value == 1);
    if (drew) {
        context.step("end_render after two begin_render");
        m.module().end_render();
        qel_require_no_gl_error(context, "after end_render following two begin_render");
    }
    // A module that pushes in every begin_render goes from depth 1 to 3, and its single end_render
    // brings it back to 2, which does not match. After a frame reported as not drawn, the depths
    // must match without any end_render.
    qel_require_depths(context, before, std::string("after two begin_render and ") + (drew ? "one end_render" : "no end_render")
                                            + " (the second begin_render pushed again)");
    qel_clear_frame();
    qel_checked_frame(context, *m.session, "a frame after two begin_render");
    context.pass("the second begin_render left nothing more to undo than the first");
}

// Asks for a frame from a module that has been created but not prepared, then prepares it late and
// draws again. Drawing or skipping the early frame is equally acceptable.
void check_begin_render_before_prepare(qel_check_context& context)
{
    auto m = qel_prepare_module(context, context.settings().frame_size, /*prepare=*/false);
    qel_clear_frame();
    const bool early = qel_checked_frame(context, *m.session, "a frame before prepare").drew;
    // Run only after the early frame, since the point is whether that frame spoils the preparation
    // that follows.
    qel_check_prepare(context, *m.session, "prepare after a frame was asked for");
    qel_clear_frame();
    qel_checked_frame(context, *m.session, "the first frame after a late prepare");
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
