#include "output/png_encoder.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

constexpr std::uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::size_t ihdr_data_bytes = 13;
// Length, type, CRC.
constexpr std::size_t chunk_overhead = 12;
constexpr std::size_t header_bytes = sizeof png_signature + chunk_overhead + ihdr_data_bytes;
constexpr std::uint8_t bit_depth = 8;
constexpr std::uint8_t colour_type_rgb = 2;
constexpr std::size_t rgb_bytes = 3;
constexpr std::size_t rgba_bytes = 4;
// PNG's filter type bytes.
constexpr std::uint8_t filter_none = 0;
constexpr std::uint8_t filter_sub = 1;
constexpr std::uint8_t filter_up = 2;

void put_u32(std::uint8_t* out, std::uint32_t value)
{
    out[0] = std::uint8_t(value >> 24);
    out[1] = std::uint8_t(value >> 16);
    out[2] = std::uint8_t(value >> 8);
    out[3] = std::uint8_t(value);
}

// Writes a chunk's length and type before `data_bytes` bytes already at out + 8, and its CRC
// (of type and data) after them; returns the bytes the chunk takes.
std::size_t close_chunk(std::uint8_t* out, const char type[4], std::size_t data_bytes)
{
    put_u32(out, std::uint32_t(data_bytes));
    std::memcpy(out + 4, type, 4);
    put_u32(out + 8 + data_bytes, std::uint32_t(libdeflate_crc32(0, out + 4, 4 + data_bytes)));
    return chunk_overhead + data_bytes;
}

// The loops below take restrict pointers and run over plain byte arrays so that the compiler
// can vectorise them.
void pack_rgb(const std::uint8_t* __restrict rgba, std::size_t pixels, std::uint8_t* __restrict rgb)
{
    for (std::size_t i = 0; i < pixels; ++i) {
        rgb[i * 3] = rgba[i * 4];
        rgb[i * 3 + 1] = rgba[i * 4 + 1];
        rgb[i * 3 + 2] = rgba[i * 4 + 2];
    }
}

void sub_row(const std::uint8_t* __restrict row, std::size_t bytes, std::uint8_t* __restrict out)
{
    std::memcpy(out, row, std::min(bytes, rgb_bytes));
    for (std::size_t i = rgb_bytes; i < bytes; ++i)
        out[i] = std::uint8_t(row[i] - row[i - rgb_bytes]);
}

void up_row(const std::uint8_t* __restrict row, const std::uint8_t* __restrict above, std::size_t bytes,
            std::uint8_t* __restrict out)
{
    for (std::size_t i = 0; i < bytes; ++i)
        out[i] = std::uint8_t(row[i] - above[i]);
}

unsigned magnitude(std::uint8_t filtered)
{
    const int value = std::int8_t(filtered);
    return unsigned(value < 0 ? -value : value);
}

// The sums of magnitudes that Sub and Up would leave, without writing either.
void estimate_sub_and_up(const std::uint8_t* __restrict row, const std::uint8_t* __restrict above,
                         std::size_t bytes, std::uint64_t& sub, std::uint64_t& up)
{
    std::uint64_t sub_sum = 0;
    std::uint64_t up_sum = 0;
    for (std::size_t i = 0; i < std::min(bytes, rgb_bytes); ++i) {
        sub_sum += magnitude(row[i]);
        up_sum += magnitude(std::uint8_t(row[i] - above[i]));
    }
    for (std::size_t i = rgb_bytes; i < bytes; ++i) {
        sub_sum += magnitude(std::uint8_t(row[i] - row[i - rgb_bytes]));
        up_sum += magnitude(std::uint8_t(row[i] - above[i]));
    }
    sub = sub_sum;
    up = up_sum;
}

} // namespace

qel_png_encoder::qel_png_encoder(int level, qel_png_row_filter filter)
    : compressor_(libdeflate_alloc_compressor(level)), filter_(filter)
{
    if (compressor_ == nullptr)
        throw std::bad_alloc();
}

qel_png_encoder::~qel_png_encoder()
{
    libdeflate_free_compressor(compressor_);
}

void qel_png_encoder::filter_rows(const std::uint8_t* rgba, int width, int height, bool bottom_up)
{
    const std::size_t pixels = std::size_t(width);
    const std::size_t row_bytes = pixels * rgb_bytes;
    filtered_.resize((row_bytes + 1) * std::size_t(height));
    rows_.assign(row_bytes * 2, 0);   // the row above the first is all zero, as PNG takes it
    std::uint8_t* above = rows_.data();
    std::uint8_t* row = rows_.data() + row_bytes;
    for (int y = 0; y < height; ++y) {
        const int source_row = bottom_up ? height - 1 - y : y;
        pack_rgb(rgba + std::size_t(source_row) * pixels * rgba_bytes, pixels, row);
        std::uint8_t* out = filtered_.data() + std::size_t(y) * (row_bytes + 1);
        std::uint8_t type = filter_none;
        switch (filter_) {
        case qel_png_row_filter::none:
            break;
        case qel_png_row_filter::sub:
            type = filter_sub;
            break;
        case qel_png_row_filter::up:
            type = filter_up;
            break;
        case qel_png_row_filter::sub_or_up: {
            std::uint64_t sub = 0;
            std::uint64_t up = 0;
            estimate_sub_and_up(row, above, row_bytes, sub, up);
            type = up < sub ? filter_up : filter_sub;
            break;
        }
        }
        out[0] = type;
        if (type == filter_sub)
            sub_row(row, row_bytes, out + 1);
        else if (type == filter_up)
            up_row(row, above, row_bytes, out + 1);
        else
            std::memcpy(out + 1, row, row_bytes);
        std::swap(row, above);
    }
}

std::span<const std::uint8_t> qel_png_encoder::encode(const std::uint8_t* rgba, int width, int height, bool bottom_up)
{
    filter_rows(rgba, width, height, bottom_up);
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor_, filtered_.size());
    file_.resize(header_bytes + chunk_overhead + bound + chunk_overhead);
    std::uint8_t* out = file_.data();

    std::memcpy(out, png_signature, sizeof png_signature);
    std::size_t at = sizeof png_signature;
    std::uint8_t* ihdr = out + at + 8;
    put_u32(ihdr, std::uint32_t(width));
    put_u32(ihdr + 4, std::uint32_t(height));
    ihdr[8] = bit_depth;
    ihdr[9] = colour_type_rgb;
    ihdr[10] = 0;   // deflate
    ihdr[11] = 0;   // the five adaptive filters
    ihdr[12] = 0;   // not interlaced
    at += close_chunk(out + at, "IHDR", ihdr_data_bytes);

    // One IDAT holds the whole stream: even a 16384x16384 frame stays below the 2^31 bytes
    // a chunk may hold, and readers take any split.
    const std::size_t compressed =
        libdeflate_zlib_compress(compressor_, filtered_.data(), filtered_.size(), out + at + 8, bound);
    if (compressed == 0)   // not within the bound libdeflate promised: never write a cut stream
        throw std::logic_error("PNG encoder: the compressed frame did not fit its bound");
    at += close_chunk(out + at, "IDAT", compressed);
    at += close_chunk(out + at, "IEND", 0);
    return {out, at};
}
