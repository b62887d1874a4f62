// SPDX-License-Identifier: MIT
#include "gl/threaded_readers.h"

#include "qel_failure.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <string>
#include <utility>

qel_threaded_reader::qel_threaded_reader(qel_frame_pool& frames, qel_headless_gl& renderer, std::size_t ring_size)
    : frames_(frames), ring_size_(ring_size), thread_(renderer, frames.width(), frames.height())
{
}

std::shared_ptr<qel_frame> qel_threaded_reader::submit(std::int64_t index)
{
    // Asked only now, so that the thread makes its context while the rendering thread prepares.
    if (!checked_context_) {
        checked_context_ = true;
        if (!thread_.has_context())
            straight_.emplace(frames_, ring_size_);
    }
    if (straight_)
        return straight_->submit(index);
    GLint kind = GL_NONE, name = 0;
    glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &kind);
    glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    if (kind != GL_RENDERBUFFER)
        qel_fail(qel_failure_kind::gl, "frame " + std::to_string(index) + " is not in a renderbuffer the read-back thread can read");
    return hand_over(GLuint(name), frames_.unused(index));
}

std::shared_ptr<qel_frame> qel_threaded_reader::take()
{
    if (straight_)
        return straight_->take();
    // Before the first submit() nothing is in flight, and a context that could not be made is
    // no failure yet.
    return checked_context_ ? thread_.take() : nullptr;
}

void qel_threaded_reader::begin_shared_work(std::function<void()> work)
{
    thread_.begin_work(std::move(work));
}

void qel_threaded_reader::finish_shared_work()
{
    thread_.finish_work();
}

qel_one_behind_reader::qel_one_behind_reader(qel_frame_pool& frames, qel_headless_gl& renderer, std::size_t ring_size)
    : qel_threaded_reader(frames, renderer, ring_size)
{
}

std::shared_ptr<qel_frame> qel_one_behind_reader::hand_over(std::uint32_t colour_buffer, std::shared_ptr<qel_frame> frame)
{
    std::shared_ptr<qel_frame> done = thread().in_flight() > 0 ? thread().take() : nullptr;
    thread().read(colour_buffer, std::move(frame));
    return done;
}

qel_two_behind_reader::qel_two_behind_reader(qel_frame_pool& frames, qel_headless_gl& renderer, std::size_t ring_size,
                                             std::size_t in_flight)
    : qel_threaded_reader(frames, renderer, ring_size), in_flight_(std::max<std::size_t>(in_flight, 2))
{
}

std::shared_ptr<qel_frame> qel_two_behind_reader::hand_over(std::uint32_t colour_buffer, std::shared_ptr<qel_frame> frame)
{
    // Queued unreleased; the one two before it is released now that this frame is begun, and
    // the rendering thread waits for the frame before to be drawn, not for a read.
    thread().read(colour_buffer, std::move(frame), false);
    thread().release_all_but(2);
    thread().wait_drawn(1);
    return thread().in_flight() > in_flight_ ? thread().take() : nullptr;
}
