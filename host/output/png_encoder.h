// SPDX-License-Identifier: MIT
// Encoding RGBA frames as RGB PNG bytes in memory, as qel-host writes its frames: Up on every
// row but the first, compressed by ISA-L's igzip at level 1 (the layout, the rows and the
// stream are output/png_layout.h's). Nothing in the bytes varies but the pixels: no time, no
// text chunk, a fixed compressor, level and rule for the row filters, so the same pixels always
// give the same bytes on a machine. (igzip picks its code for the CPU it runs on; frames
// encoded on different CPUs decode to the same pixels.) Frames are encoded while the next ones
// render, on the same CPUs, so the compressor is the fastest that keeps the files small; why
// these two choices: docs/BENCHMARKS.md, "PNG encoder".
//
// Thread: one encoder serves one thread.
// Owns: its buffers and igzip's working memory, kept between frames, so a run of frames of one
//   size obtains memory only for the first.
// Throws: std::bad_alloc when memory runs out.
#pragma once

#include "output/png_layout.h"

#include <cstdint>
#include <span>
#include <vector>

class qel_png_encoder : private qel_png_band_filter {
public:
    qel_png_encoder() = default;
    qel_png_encoder(const qel_png_encoder&) = delete;
    qel_png_encoder& operator=(const qel_png_encoder&) = delete;

    // The PNG file of `width` x `height` RGBA pixels (4 bytes a pixel, rows packed; the
    // fourth byte is dropped). With `bottom_up` the first row in memory is the bottom of
    // the picture, as GL reads it back. The bytes stay valid until the next call.
    std::span<const std::uint8_t> encode(const std::uint8_t* rgba, int width, int height, bool bottom_up);

private:
    std::span<const std::uint8_t> filter_band(const qel_png_picture& picture, int first, int rows) override;

    std::vector<std::uint8_t> igzip_level_buffer_;   // igzip's working memory for its level 1
    std::vector<std::uint8_t> filtered_;   // a band of rows as the PNG holds them, filter byte first
    std::vector<std::uint8_t> row_;        // the current row filtered, in RGBA
    std::vector<std::uint8_t> file_;
};
