// SPDX-License-Identifier: MIT
#include "output/png_encoder.h"

// Turns an RGBA frame into PNG bytes, acting as its own source of rows: encode() passes *this to
// qel_png_igzip_stream(), which calls filter_band() for one band after another. Both return views
// of member buffers that the next call overwrites.
std::span<const std::uint8_t> qel_png_encoder::filter_band(const qel_png_picture& picture, int first, int rows)
{
    const std::size_t pixels = std::size_t(picture.width);
    const std::size_t source_bytes = picture.rgba_row_bytes();
    const std::size_t row_bytes = pixels * qel_png_rgb_bytes;
    filtered_.resize((row_bytes + 1) * std::size_t(rows));
    row_.resize(source_bytes);
    for (int y = first; y < first + rows; ++y) {
        const std::uint8_t* row = picture.row(y);
        // Offsets count from the band's start: at width 4 a row takes 13 bytes, so the band's
        // third begins at 26.
        std::uint8_t* out = filtered_.data() + std::size_t(y - first) * (row_bytes + 1);
        // The row above the first is all zero, as PNG takes it: Up there is no filter.
        if (y == 0) {
            out[0] = qel_png_filter_none;
            qel_png_pack_rgb(row, pixels, out + 1);
            continue;
        }
        out[0] = qel_png_filter_up;
        // The row above is read unfiltered from the picture, so a band needs nothing from the one
        // before.
        qel_png_up_rgba(row, picture.row(y - 1), source_bytes, row_.data());
        qel_png_pack_rgb(row_.data(), pixels, out + 1);
    }
    return filtered_;
}

std::span<const std::uint8_t> qel_png_encoder::encode(const std::uint8_t* rgba, int width, int height, bool bottom_up)
{
    const qel_png_picture picture{rgba, width, height, bottom_up};
    const std::span<std::uint8_t> stream = qel_png_begin_file(file_, picture);
    return qel_png_end_file(file_, qel_png_igzip_stream(picture, *this, igzip_level_buffer_, stream));
}
