// SPDX-License-Identifier: MIT
// A PNG file decoded with libpng into 8-bit RGBA, rows top to bottom, and the few measures the
// tests take of a rendered picture.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct png_picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    std::string error;      // why the file could not be decoded; empty when it could

    const std::uint8_t* at(int x, int y) const { return &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4]; }
};

png_picture decode_png(const std::filesystem::path& path);
// Writes a picture of one colour (RGBA) as a PNG file; false when it cannot.
bool write_plain_png(const std::filesystem::path& path, int width, int height, const std::uint8_t rgba[4]);

// The bytes of a PNG file whose header declares `width` x `height` (RGB, 8 bits) and whose
// image data stops after a few bytes: sound chunks, CRCs included, around too little data.
std::string png_with_cut_data(std::uint32_t width, std::uint32_t height);

// How many different RGB colours the picture holds.
std::size_t distinct_colours(const png_picture& picture);
// The share of pixels whose red, green and blue are all below `level`.
double dark_share(const png_picture& picture, int level);

// Where two pictures of one size differ: how many pixels, and the box around them.
struct picture_difference {
    std::size_t pixels = 0;
    int left = 0, top = 0, right = -1, bottom = -1;   // inclusive; right < left when none differ
};
picture_difference compare_pictures(const png_picture& a, const png_picture& b);
