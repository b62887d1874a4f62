// SPDX-License-Identifier: MIT
#include "gl/direct_reader.h"

#include <GL/gl.h>

// Reads each frame in submit() straight into a pool frame and queues it; take() hands out the
// front of that queue, both for the caller and for submit() itself.
qel_direct_reader::qel_direct_reader(qel_frame_pool& frames, std::size_t ring_size)
    : frames_(frames), ring_size_(ring_size > 0 ? ring_size : 1)
{
}

std::shared_ptr<qel_frame> qel_direct_reader::submit(std::int64_t index)
{
    std::shared_ptr<qel_frame> done;
    // With a ring of 2, submits 0 and 1 return null and submit 2 returns frame 0.
    if (read_.size() == ring_size_)
        done = take();
    std::shared_ptr<qel_frame> frame = frames_.unused(index);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, frames_.width(), frames_.height(), GL_RGBA, GL_UNSIGNED_BYTE, frame->rgba.data());
    read_.push_back(std::move(frame));
    return done;
}

std::shared_ptr<qel_frame> qel_direct_reader::take()
{
    if (read_.empty())
        return nullptr;
    std::shared_ptr<qel_frame> done = std::move(read_.front());
    read_.pop_front();
    return done;
}
