// SPDX-License-Identifier: MIT
// One run of `qel-host render`, from its outputs opened to the last file put in place: the
// steps commands/command_render.cpp takes in order, and everything they need between them.
//
// Thread: the rendering thread.
// Owns: the timing, the stop by signal (from start() on), the outputs and the GL side,
//   declared so that the language takes them down in this order: the GL side (which
//   finish_gl() takes down early, as one step), the outputs (their threads, then the files,
//   then the folder made), the stop, which outlives the outputs' threads so that a write to
//   an ffmpeg that quit fails instead of killing the process by SIGPIPE.
// Throws: qel_failure from every step, as the outputs and the GL side throw.
// Order: construct (the outputs refused before anything is loaded), load(), check_outputs(),
//   start(), render_frame() for each frame while going(), drain(), finish_gl(),
//   finish_outputs(), then complete() unless stopped().
#pragma once

#include "commands/render_gl.h"
#include "commands/render_options.h"
#include "commands/render_outputs.h"
#include "output/render_stop.h"
#include "output/run_timing.h"

#include <cstdint>
#include <optional>
#include <string>

// What the closing notes tell of the module and its child, kept when the GL side goes.
struct qel_render_summary {
    std::int64_t rendered = 0;           // frames rendered
    std::int64_t not_drawn = 0;          // of them, frames the module drew nothing in
    std::string module_label;
    bool has_child_space = false;
    std::string child_label;             // of a child module
    std::int64_t child_not_drawn = 0;    // frames the child module drew nothing in
};

class qel_render_run {
public:
    explicit qel_render_run(const qel_render_options& options);

    qel_render_run(const qel_render_run&) = delete;
    qel_render_run& operator=(const qel_render_run&) = delete;

    // The context begun on a thread of its own, the plug-in loaded, the inputs given.
    void load();
    // The output folders, frame files of another run, ffmpeg's word on the video.
    void check_outputs() { outputs_.check(); }
    // From load() to finish_gl().
    qel_scene& scene() { return gl_->scene(); }
    const qel_float_range& positions() const { return gl_->positions(); }
    // The context current, read-back under way, the stop by signal installed, the module
    // prepared, the outputs started.
    void start();

    // Whether the next frame is to be rendered: no output has failed and no stop was asked.
    bool going() const { return !outputs_.failed() && !stopped(); }
    // Draws frame `index`, reads it back and hands the frame finished meanwhile to the outputs.
    void render_frame(std::int64_t index);
    // After the last frame: the frames still in flight to the outputs.
    void drain();
    std::int64_t rendered() const { return summary_.rendered; }

    // Takes the GL side down: nothing needs it once every frame is read back.
    const qel_render_summary& finish_gl();
    // Waits for the outputs to write every frame taken; throws the first failure of an
    // output, unless a stop was asked (a stop reaches ffmpeg too; the stop is the news, not
    // the broken pipe).
    void finish_outputs();
    const qel_render_outputs& outputs() const { return outputs_; }
    std::string clean_out() const { return outputs_.clean_out(); }
    bool stopped() const { return stop_ && stop_->requested(); }
    int stop_signal() const { return stop_ ? stop_->signal_number() : 0; }
    void complete() { outputs_.complete(); }
    // A run stopped by a signal keeps its video (render_outputs.h).
    std::string keep_interrupted_video() { return outputs_.keep_interrupted_video(); }

    std::string timing_summary() { return timing_.summary(summary_.rendered); }

private:
    const qel_render_options& options_;
    qel_run_timing timing_;
    qel_render_summary summary_;
    std::optional<qel_render_stop> stop_;
    qel_render_outputs outputs_;
    std::optional<qel_render_gl> gl_;   // from load() to finish_gl()
};
