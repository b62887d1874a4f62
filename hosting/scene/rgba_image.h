// SPDX-License-Identifier: MIT
// An 8-bit RGBA picture in memory, rows top to bottom, 4 bytes a pixel, no padding.
//
// Thread: a plain value.
// Owns: its pixels.
#pragma once

#include <cstdint>
#include <vector>

struct qel_rgba_image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    qel_rgba_image() = default;
    qel_rgba_image(int w, int h) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h) * 4) {}

    std::uint8_t* pixel(int x, int y) { return &pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4]; }
    const std::uint8_t* pixel(int x, int y) const
    {
        return &pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
    }
};
