// SPDX-License-Identifier: MIT
// Reading a run's frames back from GL: what render and view hold. The frames come from a
// qel_frame_pool, the reads go through the qel_frame_reader chosen for the context
// (qel_make_frame_reader: a pixel-buffer ring on a GPU, a reader thread or straight reads on a
// software rasteriser).
//
// Thread: the thread whose context is current when it is made, for its whole life.
// Owns: the frames and the reader (pixel buffers, or a thread with a context of its own).
// Throws: qel_failure (gl), from the reader (see frame_reader.h).
// Order: make_frames_ahead() and begin_shared_work() first, finish_shared_work() before the
//   first submit(); submit() each frame once drawn, then take() until it returns null.
#pragma once

#include "gl/frame_pool.h"
#include "gl/frame_reader.h"

#include <cstdint>
#include <functional>
#include <memory>

class qel_pixel_readback {
public:
    // Reads on the calling thread.
    qel_pixel_readback(int width, int height, int ring_size);
    // Given the rendering context and the count of framebuffers drawn into in turn, reads on a
    // software rasteriser go to a thread of its own, at most framebuffers - 1 frames behind.
    qel_pixel_readback(int width, int height, int ring_size, qel_headless_gl& renderer, int framebuffers);

    qel_pixel_readback(const qel_pixel_readback&) = delete;
    qel_pixel_readback& operator=(const qel_pixel_readback&) = delete;

    void make_frames_ahead(std::size_t count) { frames_.make_ahead(count); }
    void begin_shared_work(std::function<void()> work) { reader_->begin_shared_work(std::move(work)); }
    void finish_shared_work() { reader_->finish_shared_work(); }

    // Reads frame `index` from the bound read framebuffer; returns an older frame once it is
    // finished, else null. Frames handed out are filled again once every holder lets go.
    std::shared_ptr<qel_frame> submit(std::int64_t index) { return reader_->submit(index); }
    // After the last submit(): the frames still in flight, oldest first, then null.
    std::shared_ptr<qel_frame> take() { return reader_->take(); }

private:
    qel_frame_pool frames_;   // declared first: the reader fills its frames to the end
    std::unique_ptr<qel_frame_reader> reader_;
};
