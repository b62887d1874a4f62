// SPDX-License-Identifier: MIT
// The reads of a software rasteriser given the rendering context: a qel_reader_thread with a
// context of its own reads each frame once it is drawn, while the rendering thread goes on.
//
// llvmpipe's contexts rasterise in one queue, and a read of a renderbuffer that a finished
// batch of commands still names as its target waits for the whole queue; the rendering context
// reuses a finished batch for the next frame it begins. The two readers below are the two ways
// to read without that wait. Where the driver cannot make the second context, both read
// straight (qel_direct_reader), with the same frames in the same rhythm.
//
// Thread: the rendering thread, whose context is current, for the whole life of the reader.
// Owns: the reader thread and its context (see reader_thread.h); the frames are the pool's.
// Throws: qel_failure (gl) when the bound framebuffer is not one the thread can read (not a
//   renderbuffer) or a read failed.
// Order: no framebuffer is drawn into again before the frame read from it is handed out:
//   at most framebuffers - 1 frames are in flight.
#pragma once

#include "gl/direct_reader.h"
#include "gl/frame_reader.h"
#include "gl/reader_thread.h"

#include <cstdint>
#include <optional>

class qel_threaded_reader : public qel_frame_reader {
public:
    std::shared_ptr<qel_frame> submit(std::int64_t index) final;
    std::shared_ptr<qel_frame> take() final;
    // Begun on the reader thread once its context is current.
    void begin_shared_work(std::function<void()> work) final;
    void finish_shared_work() final;

protected:
    qel_threaded_reader(qel_frame_pool& frames, qel_headless_gl& renderer, std::size_t ring_size);

    // Hands `frame`, just drawn into renderbuffer `colour_buffer`, to the thread; returns the
    // oldest frame in flight once as many are as this reader keeps, else null.
    virtual std::shared_ptr<qel_frame> hand_over(std::uint32_t colour_buffer, std::shared_ptr<qel_frame> frame) = 0;
    qel_reader_thread& thread() { return thread_; }

private:
    qel_frame_pool& frames_;
    std::size_t ring_size_;
    qel_reader_thread thread_;
    bool checked_context_ = false;   // whether the first submit() has asked for the thread's context
    std::optional<qel_direct_reader> straight_;   // without that context
};

// Used with two framebuffers in turn: the frame before is read before this one's commands go
// to the rasteriser, since a read queued behind a frame waits for all of it.
class qel_one_behind_reader final : public qel_threaded_reader {
public:
    qel_one_behind_reader(qel_frame_pool& frames, qel_headless_gl& renderer, std::size_t ring_size);

private:
    std::shared_ptr<qel_frame> hand_over(std::uint32_t colour_buffer, std::shared_ptr<qel_frame> frame) override;
};

// Used with three framebuffers or more: frame N-2 is read once frame N is begun (the batch that
// drew it reused, so the read does not wait for the queue) while N-1 and N rasterise.
class qel_two_behind_reader final : public qel_threaded_reader {
public:
    // `in_flight`: the frames held before the oldest is handed out, at least 2.
    qel_two_behind_reader(qel_frame_pool& frames, qel_headless_gl& renderer, std::size_t ring_size,
                          std::size_t in_flight);

private:
    std::shared_ptr<qel_frame> hand_over(std::uint32_t colour_buffer, std::shared_ptr<qel_frame> frame) override;

    std::size_t in_flight_;
};
