// SPDX-License-Identifier: MIT
// The PNG encoders the benchmark compares with the one qel-host writes with
// (output/png_encoder.h): each row filter rule at each compressor's level 1, in the same file
// layout (output/png_layout.h). Kept here, not in qel-host, because only the benchmark that
// chose qel-host's rule and compressor uses them; tests/host checks that they write files that
// decode to the pixels given, so that the benchmark times correct encoders.
//
// Thread: one encoder serves one thread.
// Owns: its buffers and compressor, kept between frames.
// Throws: std::bad_alloc when memory runs out.
#pragma once

#include "output/png_layout.h"

#include <cstdint>
#include <span>
#include <vector>

struct libdeflate_compressor;

// How each row is filtered before compression.
enum class bench_png_row_filter {
    none,
    sub,   // each byte less the same channel of the pixel on its left
    up,    // each byte less the same byte of the row above (qel-host's rule)
    // Per row, Sub or Up, whichever leaves the smaller sum of magnitudes (the bytes read as
    // signed), estimated on a quarter of the row.
    sub_or_up,
};

// Which library compresses the rows, at its level 1.
enum class bench_png_compressor {
    igzip,        // qel-host's: a band of rows at a time
    libdeflate,   // the whole frame's rows in one piece
};

class bench_png_variant_encoder : private qel_png_band_filter {
public:
    bench_png_variant_encoder(bench_png_compressor compressor, bench_png_row_filter filter);
    ~bench_png_variant_encoder();
    bench_png_variant_encoder(const bench_png_variant_encoder&) = delete;
    bench_png_variant_encoder& operator=(const bench_png_variant_encoder&) = delete;

    // As qel_png_encoder::encode.
    std::span<const std::uint8_t> encode(const std::uint8_t* rgba, int width, int height, bool bottom_up);

private:
    std::span<const std::uint8_t> filter_band(const qel_png_picture& picture, int first, int rows) override;

    bench_png_compressor compressor_kind_;
    bench_png_row_filter filter_;
    libdeflate_compressor* compressor_ = nullptr;
    std::vector<std::uint8_t> igzip_level_buffer_;
    // Rows as the PNG holds them, filter byte first: a band of them for igzip, the whole
    // frame for libdeflate.
    std::vector<std::uint8_t> filtered_;
    std::vector<std::uint8_t> row_;
    std::vector<std::uint8_t> file_;
};
