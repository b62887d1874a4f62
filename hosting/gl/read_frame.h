// SPDX-License-Identifier: MIT
// One frame as read back from GL: what read-back hands out and what every output takes.
//
// Thread: handed between threads read-only, as a shared pointer to const.
// Owns: its pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct qel_frame {
    std::int64_t index = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;   // bottom-up rows, as GL reads them
};

using qel_frame_ptr = std::shared_ptr<const qel_frame>;
