// SPDX-License-Identifier: MIT
#include "gl/buffer_ring_reader.h"

#include "qel_failure.h"

// Each submit() starts a read into the next pixel buffer and queues the frame's index with that
// buffer; collect() maps the buffer at the front of the queue and copies it into a frame of the
// pool. Buffers are filled in turn and collected oldest first, so when the ring is full the oldest
// pending buffer is also the next one to be filled. take() drains what is left.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <string>

qel_buffer_ring_reader::qel_buffer_ring_reader(qel_frame_pool& frames, std::size_t ring_size)
    : frames_(frames), buffers_(ring_size > 0 ? ring_size : 1)
{
    const auto bytes = GLsizeiptr(std::size_t(frames.width()) * std::size_t(frames.height()) * 4);
    glGenBuffers(GLsizei(buffers_.size()), buffers_.data());
    for (const GLuint buffer : buffers_) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
        glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (glGetError() == GL_OUT_OF_MEMORY) {
        // The destructor does not run for a constructor that throws, so the buffers are deleted
        // here.
        glDeleteBuffers(GLsizei(buffers_.size()), buffers_.data());
        qel_fail(qel_failure_kind::gl, "out of GL memory for the read-back buffers of " + std::to_string(frames.width()) + "x"
                     + std::to_string(frames.height()) + " frames");
    }
}

qel_buffer_ring_reader::~qel_buffer_ring_reader()
{
    glDeleteBuffers(GLsizei(buffers_.size()), buffers_.data());
}

std::shared_ptr<qel_frame> qel_buffer_ring_reader::submit(std::int64_t index)
{
    std::shared_ptr<qel_frame> done;
    // Has to come before the new read: in a ring of 3, the fourth submit() collects frame 0 from
    // buffer 0, which next_ has come round to and the read below overwrites.
    if (pending_.size() == buffers_.size())
        done = collect();
    const GLuint buffer = buffers_[next_];
    next_ = (next_ + 1) % buffers_.size();
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // With a pack buffer bound, the null pointer means offset 0 in that buffer, not client memory.
    glReadPixels(0, 0, frames_.width(), frames_.height(), GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    pending_.emplace_back(index, buffer);
    return done;
}

std::shared_ptr<qel_frame> qel_buffer_ring_reader::take()
{
    return pending_.empty() ? nullptr : collect();
}

std::shared_ptr<qel_frame> qel_buffer_ring_reader::collect()
{
    const auto [index, buffer] = pending_.front();
    pending_.pop_front();
    std::shared_ptr<qel_frame> frame = frames_.unused(index);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    const void* mapped = glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY);
    if (mapped == nullptr) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        qel_fail(qel_failure_kind::gl, "cannot map the read-back buffer of frame " + std::to_string(index));
    }
    std::memcpy(frame->rgba.data(), mapped, frame->rgba.size());
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return frame;
}
