// SPDX-License-Identifier: MIT
#include "commands/render_gl.h"

#include "command_failure.h"
#include "engine_conventions.h"
#include "loading/text_string.h"

#include <GL/gl.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Read-back buffers in flight: enough for the GPU to run ahead, few enough to bound memory.
constexpr int readback_ring = 3;

} // namespace

qel_render_gl::qel_render_gl(const qel_render_options& options)
    : options_(options), frame_{options.width, options.height, options.fit}, scene_(options.scene)
{
    std::vector<qel_input_value> inputs = options.inputs.resolve(scene_);
    // With --speed, the speed sets where the run ends.
    positions_ = options.flight.positions(inputs, options.frames, options.fps.value());
    scene_.set_inputs(inputs);
    if (options.flight.speed && scene_.has_input(qel_position_input)) {
        speed_position_ = scene_.number_slot_of(qel_position_input);
        // The tube is the tunnel's: another module's flight goes on as far as it flies.
        if (qel_is_tunnel_module(qel_to_string(scene_.session().descriptor().module_path)))
            flight_range_ = qel_tunnel_flight_range;
    }
}

void qel_render_gl::begin_readback(std::size_t frames_held)
{
    try {
        context_.finish_create();
    } catch (const qel_failure& failure) {
        fail_runtime(std::string("no headless GL context: ") + failure.what(), failure.kind());
    }
    // Made first, so that its thread makes its context, the first frame's renderbuffers and
    // the run's frames while the textures and prepare take the rendering thread.
    readback_.emplace(options_.width, options_.height, readback_ring, context_, frame_target_count);
    readback_->make_frames_ahead(
        qel_render_frames_within_budget(std::size_t(frame_target_count) + frames_held, options_.width, options_.height));
    readback_->begin_shared_work([this] {
        renderbuffers_ = qel_frame_targets::make_renderbuffers(options_.width, options_.height, 1);
    });
}

void qel_render_gl::prepare()
{
    // prepare sees the frames' viewport, as it did with their framebuffer bound; each frame's
    // own viewport is the scene's, from --fit.
    glViewport(0, 0, options_.width, options_.height);
    scene_.start();
    readback_->finish_shared_work();
    // The other targets' renderbuffers are made as each is first drawn into, while the
    // frames before it render.
    targets_.emplace(options_.width, options_.height, std::move(renderbuffers_), frame_target_count);
}

bool qel_render_gl::draw(std::int64_t index, double progress)
{
    targets_->draw_into(index);
    if (speed_position_ && flight_range_)
        scene_.set_number(*speed_position_, qel_speed_position(positions_.from, *options_.flight.speed, index,
                                                               options_.fps.value(), *flight_range_,
                                                               options_.flight.end));
    else if (speed_position_)
        scene_.set_number(*speed_position_,
                          qel_speed_position(positions_.from, *options_.flight.speed, index, options_.fps.value()));
    return scene_.draw(frame_, progress);
}

qel_frame_ptr qel_render_gl::read_back(std::int64_t index)
{
    targets_->read_from(index);
    return readback_->submit(index);
}
