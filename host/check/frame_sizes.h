// SPDX-License-Identifier: MIT
// Framebuffers of other sizes than the check's context, in that context, for frames at several
// sizes: each one bound makes the viewport its size, as a host that draws into pictures of
// different sizes would.
//
// Thread: the check's, with its context current. Owns: the framebuffer and its two
//   renderbuffers. Order: destroyed with the context still current.
#pragma once

#include <cstdint>
#include <vector>

class qel_sized_target {
public:
    qel_sized_target(int width, int height);
    ~qel_sized_target();
    qel_sized_target(const qel_sized_target&) = delete;
    qel_sized_target& operator=(const qel_sized_target&) = delete;

    // Binds it for drawing and reading, with the viewport its size; false when GL could not
    // make it whole.
    bool bind() const;
    int width() const { return width_; }
    int height() const { return height_; }

private:
    std::uint32_t framebuffer_ = 0;
    std::uint32_t colour_ = 0;
    std::uint32_t depth_ = 0;
    int width_ = 0;
    int height_ = 0;
};

// The framebuffer bound now and the viewport, and back to them.
struct qel_bound_target {
    std::int32_t framebuffer = 0;
    std::int32_t viewport[4] = {};

    static qel_bound_target current();
    void bind() const;
};
