// SPDX-License-Identifier: MIT
// The GL side of one render run: the headless context, the scene around the module, the
// read-back and the framebuffers the frames are drawn into in turn. It goes as one piece once
// the last frame is read back, while the outputs still write the last frames.
//
// Start-up work overlaps: the context is made on a thread of its own while the plug-in loads
// (the constructor); read-back's thread makes its context, the first frame's renderbuffers and
// the frames the run fills while the textures are uploaded and the module prepares (between
// begin_readback() and prepare()).
//
// Thread: the rendering thread; the context is current there from begin_readback() on.
// Owns: the context, the scene (the module, its library and textures), the read-back (its
//   thread and frames) and the framebuffers, declared so that they go in the order GL needs:
//   the framebuffers, the read-back, the scene, then the context.
// Throws: qel_failure: from the constructor what the scene throws (the plug-in, its spec
//   texts, the inputs) and a --position that disagrees with --speed; gl from begin_readback() (no context) and GL; file from prepare() for
//   a texture file.
// Order: construct, begin_readback(), prepare(), then per frame draw() and read_back(), then
//   take() until it returns null; destroy.
#pragma once

#include "commands/render_options.h"
#include "gl/frame_targets.h"
#include "gl/headless_gl.h"
#include "gl/pixel_readback.h"
#include "gl/read_frame.h"
#include "scene/module_scene.h"

#include <cstdint>
#include <optional>
#include <vector>

class qel_render_gl {
public:
    // Framebuffers drawn into in turn: one being read, one rasterising, one being drawn.
    static constexpr int frame_target_count = 3;

    // Begins the context on a thread of its own, loads the plug-in into the scene and gives it
    // the inputs.
    explicit qel_render_gl(const qel_render_options& options);

    qel_render_gl(const qel_render_gl&) = delete;
    qel_render_gl& operator=(const qel_render_gl&) = delete;

    qel_scene& scene() { return scene_; }
    // The run's first and last positions (with --speed, where the speed ends the run).
    const qel_float_range& positions() const { return positions_; }

    // Makes the context current here and starts read-back, whose thread makes the first
    // frame's renderbuffers and, ahead, `frames_held` frames.
    void begin_readback(std::size_t frames_held);
    // Uploads the textures and prepares the module, then makes the framebuffers.
    void prepare();

    // Frame `index` at `progress` into its framebuffer; whether the module drew.
    bool draw(std::int64_t index, double progress);
    // Reads frame `index` back; an older frame once it is finished, else null.
    qel_frame_ptr read_back(std::int64_t index);
    // After the last read_back(): the frames still in flight, oldest first, then null.
    qel_frame_ptr take() { return readback_->take(); }

private:
    // The context, begun as the GL side is made, before the plug-in loads.
    struct begun_context : qel_headless_gl {
        begun_context() { begin_create(); }
    };

    const qel_render_options& options_;
    // Each frame's size and --fit.
    const qel_frame_view frame_;
    begun_context context_;
    qel_scene scene_;
    qel_float_range positions_{0.0f, 0.0f};
    // With --speed, the position is set each frame at its time.
    std::optional<qel_scene::number_slot> speed_position_;
    // The tunnel's tube, which a --speed flight keeps to as --flight says.
    std::optional<qel_flight_range> flight_range_;
    // Filled by read-back's thread, handed to the framebuffers: it outlives that thread.
    std::vector<std::uint32_t> renderbuffers_;
    std::optional<qel_pixel_readback> readback_;   // from begin_readback()
    std::optional<qel_frame_targets> targets_;     // from prepare()
};
