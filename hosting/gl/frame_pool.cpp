// SPDX-License-Identifier: MIT
#include "gl/frame_pool.h"

#include <atomic>
#include <chrono>

namespace {

std::shared_ptr<qel_frame> new_frame(int width, int height)
{
    auto frame = std::make_shared<qel_frame>();
    frame->width = width;
    frame->height = height;
    frame->rgba.resize(std::size_t(width) * std::size_t(height) * 4);
    return frame;
}

} // namespace

qel_frame_pool::qel_frame_pool(int width, int height) : width_(width), height_(height) {}

void qel_frame_pool::make_ahead(std::size_t count)
{
    if (frames_ahead_.valid() || count == 0)
        return;
    frames_ahead_ = std::async(std::launch::async, [count, width = width_, height = height_] {
        std::vector<std::shared_ptr<qel_frame>> made;
        for (std::size_t i = 0; i < count; ++i)
            made.push_back(new_frame(width, height));
        return made;
    });
}

std::shared_ptr<qel_frame> qel_frame_pool::free_frame() const
{
    for (const auto& frame : frames_) {
        if (frame.use_count() == 1) {
            // The last other holder let go with a release decrement; this orders its reads of
            // the pixels before the writes that refill them.
            std::atomic_thread_fence(std::memory_order_acquire);
            return frame;
        }
    }
    return nullptr;
}

std::shared_ptr<qel_frame> qel_frame_pool::unused(std::int64_t index)
{
    // The frames made ahead join the others once made; if none is free before that, waiting
    // for them costs less than making one here.
    const auto take_frames_ahead = [this] {
        for (auto& frame : frames_ahead_.get())
            frames_.push_back(std::move(frame));
    };
    if (frames_ahead_.valid() && frames_ahead_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        take_frames_ahead();
    std::shared_ptr<qel_frame> frame = free_frame();
    if (!frame && frames_ahead_.valid()) {
        take_frames_ahead();
        frame = free_frame();
    }
    if (!frame) {
        frames_.push_back(new_frame(width_, height_));
        frame = frames_.back();
    }
    frame->index = index;
    return frame;
}
