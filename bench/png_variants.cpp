// SPDX-License-Identifier: MIT
#include "png_variants.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// In blocks of a fixed length that the compiler turns into vector instructions, as
// output/png_layout.cpp's row operations.
constexpr std::size_t block = 16;

// out = row less the pixel on its left (the first pixel less nothing): Sub, in RGBA.
void sub_rgba(const std::uint8_t* __restrict row, std::size_t bytes, std::uint8_t* __restrict out)
{
    std::memcpy(out, row, std::min(bytes, qel_png_rgba_bytes));
    std::size_t i = qel_png_rgba_bytes;
    for (; i + block <= bytes; i += block)
        for (std::size_t k = 0; k < block; ++k)
            out[i + k] = std::uint8_t(row[i + k] - row[i + k - qel_png_rgba_bytes]);
    for (; i < bytes; ++i)
        out[i] = std::uint8_t(row[i] - row[i - qel_png_rgba_bytes]);
}

// Which of Sub and Up leaves the smaller sum of magnitudes (the filtered bytes read as
// signed) over the colour bytes of a row: the usual estimate of which compresses better. The
// sums are taken over one block of every `estimate_stride`, which picks the same filter as
// the whole row for nearly every row of a rendered frame at a quarter of the cost. The
// magnitude of a byte d is d below 128 and 256 - d from there (as a byte, -d); the mask drops
// the fourth byte of each pixel. Written so that the block vectorises.
constexpr std::size_t estimate_stride = 4;
constexpr std::uint8_t colour_bytes_mask[block] = {255, 255, 255, 0, 255, 255, 255, 0,
                                                   255, 255, 255, 0, 255, 255, 255, 0};

std::uint8_t magnitude(std::uint8_t d)
{
    return d < 128 ? d : std::uint8_t(-d);
}

bool up_beats_sub(const std::uint8_t* __restrict row, const std::uint8_t* __restrict above, std::size_t bytes)
{
    std::uint64_t sub_total = 0;
    std::uint64_t up_total = 0;
    for (std::size_t i = block; i + block <= bytes; i += block * estimate_stride) {
        unsigned sub = 0;
        unsigned up = 0;
        for (std::size_t k = 0; k < block; ++k) {
            sub += unsigned(magnitude(std::uint8_t(row[i + k] - row[i + k - qel_png_rgba_bytes])) & colour_bytes_mask[k]);
            up += unsigned(magnitude(std::uint8_t(row[i + k] - above[i + k])) & colour_bytes_mask[k]);
        }
        sub_total += sub;
        up_total += up;
    }
    return up_total < sub_total;
}

} // namespace

bench_png_variant_encoder::bench_png_variant_encoder(bench_png_compressor compressor, bench_png_row_filter filter)
    : compressor_kind_(compressor), filter_(filter)
{
    if (compressor == bench_png_compressor::igzip)
        return;
    compressor_ = libdeflate_alloc_compressor(1);
    if (compressor_ == nullptr)
        throw std::bad_alloc();
}

bench_png_variant_encoder::~bench_png_variant_encoder()
{
    if (compressor_ != nullptr)
        libdeflate_free_compressor(compressor_);
}

std::span<const std::uint8_t> bench_png_variant_encoder::filter_band(const qel_png_picture& picture, int first, int rows)
{
    const std::size_t pixels = std::size_t(picture.width);
    const std::size_t source_bytes = picture.rgba_row_bytes();
    const std::size_t row_bytes = pixels * qel_png_rgb_bytes;
    filtered_.resize((row_bytes + 1) * std::size_t(rows));
    row_.resize(source_bytes);
    std::uint8_t* filtered_row = row_.data();
    for (int y = first; y < first + rows; ++y) {
        const std::uint8_t* row = picture.row(y);
        std::uint8_t* out = filtered_.data() + std::size_t(y - first) * (row_bytes + 1);
        // The row above the first is all zero, as PNG takes it: Up there is no filter.
        std::uint8_t type = qel_png_filter_none;
        switch (filter_) {
        case bench_png_row_filter::none:
            break;
        case bench_png_row_filter::sub:
            type = qel_png_filter_sub;
            break;
        case bench_png_row_filter::up:
            type = y > 0 ? qel_png_filter_up : qel_png_filter_none;
            break;
        case bench_png_row_filter::sub_or_up:
            type = y > 0 && up_beats_sub(row, picture.row(y - 1), source_bytes) ? qel_png_filter_up : qel_png_filter_sub;
            break;
        }
        out[0] = type;
        if (type == qel_png_filter_none) {
            qel_png_pack_rgb(row, pixels, out + 1);
            continue;
        }
        if (type == qel_png_filter_sub)
            sub_rgba(row, source_bytes, filtered_row);
        else
            qel_png_up_rgba(row, picture.row(y - 1), source_bytes, filtered_row);
        qel_png_pack_rgb(filtered_row, pixels, out + 1);
    }
    return filtered_;
}

std::span<const std::uint8_t> bench_png_variant_encoder::encode(const std::uint8_t* rgba, int width, int height, bool bottom_up)
{
    const qel_png_picture picture{rgba, width, height, bottom_up};
    const std::span<std::uint8_t> stream = qel_png_begin_file(file_, picture);
    std::size_t stream_bytes = 0;
    if (compressor_kind_ == bench_png_compressor::igzip) {
        stream_bytes = qel_png_igzip_stream(picture, *this, igzip_level_buffer_, stream);
    } else {
        const std::span<const std::uint8_t> rows = filter_band(picture, 0, height);
        stream_bytes = libdeflate_zlib_compress(compressor_, rows.data(), rows.size(), stream.data(), stream.size());
    }
    return qel_png_end_file(file_, stream_bytes);
}
