// SPDX-License-Identifier: MIT
// The framebuffer and viewport the check's context draws into, kept while frames at other sizes
// are drawn into a render run's own targets (gl/frame_targets.h), and bound again after.
//
// Thread: the check's, with its context current.
#pragma once

#include <cstdint>
#include <vector>

// The framebuffer bound now and the viewport, and back to them.
struct qel_bound_target {
    std::int32_t framebuffer = 0;
    std::int32_t viewport[4] = {};

    static qel_bound_target current();
    void bind() const;
};
