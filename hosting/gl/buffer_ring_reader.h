// SPDX-License-Identifier: MIT
// Used where the renderer is not a software rasteriser (a GPU): glReadPixels into a pixel
// buffer returns at once, so the copy of frame N overlaps the rendering of the frames after it.
//
// A ring of `ring_size` pixel buffers; a frame is mapped and copied out once the ring is full,
// when its read has had the most time to complete.
//
// Thread: the thread whose context is current when it is made, for its whole life.
// Owns: the pixel buffers (deleted in that context); the frames are the pool's.
// Throws: qel_failure (gl) when GL has no memory for the buffers or cannot map one.
#pragma once

#include "gl/frame_reader.h"

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

class qel_buffer_ring_reader : public qel_frame_reader {
public:
    qel_buffer_ring_reader(qel_frame_pool& frames, std::size_t ring_size);
    ~qel_buffer_ring_reader() override;

    qel_buffer_ring_reader(const qel_buffer_ring_reader&) = delete;
    qel_buffer_ring_reader& operator=(const qel_buffer_ring_reader&) = delete;

    std::shared_ptr<qel_frame> submit(std::int64_t index) override;
    std::shared_ptr<qel_frame> take() override;

private:
    std::shared_ptr<qel_frame> collect();   // the oldest pending read, copied into a frame

    qel_frame_pool& frames_;
    std::vector<std::uint32_t> buffers_;
    std::size_t next_ = 0;
    std::deque<std::pair<std::int64_t, std::uint32_t>> pending_;   // frame index, buffer
};
