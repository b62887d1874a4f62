// SPDX-License-Identifier: MIT
// A headless GL context (qel_headless_gl) with an RGBA8 + depth framebuffer of one size, bound
// and filling the viewport: what a front end that draws every frame into one picture of a
// fixed size needs (check, the frei0r bridge, the tests).
//
// Thread: made and used on one thread, where the context is current.
// Owns: the context and the framebuffer with its two renderbuffers.
// Throws: qel_failure (gl) from the constructor when there is no context or GL cannot make a
//   framebuffer of that size.
// Order: destroy after everything made in the context, with the context current.
#pragma once

#include "gl/headless_gl.h"

#include <cstdint>
#include <string>
#include <vector>

class qel_headless_framebuffer {
public:
    qel_headless_framebuffer(int width, int height);
    ~qel_headless_framebuffer();
    qel_headless_framebuffer(const qel_headless_framebuffer&) = delete;
    qel_headless_framebuffer& operator=(const qel_headless_framebuffer&) = delete;

    qel_headless_gl& context() { return context_; }
    int width() const { return width_; }
    int height() const { return height_; }
    std::string renderer() const { return context_.renderer(); }
    const std::string& origin() const { return context_.origin(); }

    // Bottom-up RGBA rows as GL gives them (glFinish first).
    void read_pixels(std::vector<std::uint8_t>& rgba) const;

private:
    qel_headless_gl context_;
    std::uint32_t framebuffer_ = 0;
    std::uint32_t colour_buffer_ = 0;
    std::uint32_t depth_buffer_ = 0;
    int width_ = 0;
    int height_ = 0;
};
