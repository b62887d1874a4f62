// SPDX-License-Identifier: MIT
// The frames read-back fills, used again once every other holder has let them go, so that a
// steady run obtains no new pixel memory per frame.
//
// Thread: one thread calls unused(); make_ahead() makes its frames on a thread of its own.
// Owns: the frames (shared with whoever holds one handed out) and the thread making frames
//   ahead, which the destructor waits for.
#pragma once

#include "gl/read_frame.h"

#include <cstdint>
#include <future>
#include <memory>
#include <vector>

class qel_frame_pool {
public:
    qel_frame_pool(int width, int height);

    qel_frame_pool(const qel_frame_pool&) = delete;
    qel_frame_pool& operator=(const qel_frame_pool&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }

    // Makes `count` frames on a thread of its own, for unused() to hand out: a run's first
    // frames then find their memory obtained and touched instead of obtaining it on the
    // rendering thread, which the rasteriser waits for (docs/BENCHMARKS.md, "Read-back").
    // While frames made ahead are not yet handed out, another call does nothing.
    void make_ahead(std::size_t count);
    // A frame nobody else holds (made if there is none), numbered `index`, to be filled.
    std::shared_ptr<qel_frame> unused(std::int64_t index);

private:
    std::shared_ptr<qel_frame> free_frame() const;   // one nobody else holds, or none

    int width_;
    int height_;
    std::vector<std::shared_ptr<qel_frame>> frames_;
    std::future<std::vector<std::shared_ptr<qel_frame>>> frames_ahead_;
};
