// SPDX-License-Identifier: MIT
#include "commands/render/render_run.h"

#include "qel_failure.h"

#include <utility>

qel_render_run::qel_render_run(const qel_render_options& options) : options_(options), outputs_(options) {}

void qel_render_run::load()
{
    gl_.emplace(options_);
}

void qel_render_run::start()
{
    gl_->begin_readback(qel_render_outputs::frames_usually_held(options_));
    // From here on a signal asks the frame loop to stop between frames, so that the files in
    // progress are finished or their temporaries removed.
    stop_.emplace();
    gl_->prepare();
    outputs_.start();
}

void qel_render_run::render_frame(std::int64_t index)
{
    timing_.switch_to(qel_run_timing::drawing);
    if (!gl_->draw(index, qel_render_progress_of(options_, index)))
        ++summary_.not_drawn;
    ++summary_.rendered;
    timing_.switch_to(qel_run_timing::reading_back);
    qel_frame_ptr done = gl_->read_back(index);
    timing_.switch_to(qel_run_timing::handing_over);
    if (done)
        outputs_.take(std::move(done));
}

void qel_render_run::drain()
{
    for (;;) {
        timing_.switch_to(qel_run_timing::reading_back);
        qel_frame_ptr done = gl_->take();
        timing_.switch_to(qel_run_timing::handing_over);
        if (!done)
            return;
        if (!outputs_.failed())
            outputs_.take(std::move(done));
    }
}

const qel_render_summary& qel_render_run::finish_gl()
{
    timing_.switch_to(qel_run_timing::finishing);
    qel_scene& scene = gl_->scene();
    summary_.module_label = scene.session().label();
    summary_.has_child_space = scene.has_child_space();
    if (qel_child_module* child = scene.child_module(); child != nullptr) {
        summary_.child_label = child->session().label();
        summary_.child_not_drawn = child->frames_not_drawn();
    }
    // The frames still queued for the outputs are in memory: taking the module, the
    // textures, the framebuffers and the context down now overlaps the encoding of the last
    // frames instead of following it.
    gl_.reset();
    return summary_;
}

void qel_render_run::finish_outputs()
{
    try {
        outputs_.finish_frames();
    } catch (const qel_failure&) {
        if (!stopped())
            throw;
    }
}
