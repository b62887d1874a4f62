// SPDX-License-Identifier: MIT
// Used on a software rasteriser when no rendering context is given or no second context can be
// made: its read is a copy from memory anyway, and a pixel buffer would only add a second copy.
//
// Reads straight into a frame and hands it out `ring_size` submits later, in the rhythm of
// qel_buffer_ring_reader, so that callers see no difference.
//
// Thread: the thread whose context is current, for its whole life.
// Owns: the frames read and not yet handed out; the frames are the pool's.
#pragma once

#include "gl/frame_reader.h"

#include <deque>

class qel_direct_reader : public qel_frame_reader {
public:
    qel_direct_reader(qel_frame_pool& frames, std::size_t ring_size);

    std::shared_ptr<qel_frame> submit(std::int64_t index) override;
    std::shared_ptr<qel_frame> take() override;

private:
    qel_frame_pool& frames_;
    std::size_t ring_size_;
    std::deque<std::shared_ptr<qel_frame>> read_;   // oldest first
};
