// SPDX-License-Identifier: MIT
#include "output/png_layout.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

constexpr std::uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::size_t ihdr_data_bytes = 13;
// Length, type, CRC.
constexpr std::size_t chunk_overhead = 12;
constexpr std::size_t header_bytes = sizeof png_signature + chunk_overhead + ihdr_data_bytes;
// Where the IDAT's data begins.
constexpr std::size_t stream_at = header_bytes + 8;
constexpr std::uint8_t bit_depth = 8;
constexpr std::uint8_t colour_type_rgb = 2;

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

// Room for the stream whatever the pixels: deflate's stored blocks add 5 bytes to each 65535,
// zlib 6 to the whole; the rest is margin.
std::size_t stream_bound(std::size_t bytes)
{
    return bytes + bytes / 8 + 1024;
}

// Rows filtered and compressed at a time: about 128 KB of filtered rows, which stay in a
// core's cache until igzip reads them, and at least one row.
int band_rows(int width)
{
    constexpr std::size_t band_bytes = 128 * 1024;
    return int(std::max<std::size_t>(1, band_bytes / (std::size_t(width) * qel_png_rgb_bytes + 1)));
}

// The loops below work on RGBA, four bytes a pixel, in blocks of a fixed length that the
// compiler turns into vector instructions; only the packing to RGB shuffles bytes.
constexpr std::size_t block = 16;

} // namespace

std::span<std::uint8_t> qel_png_begin_file(std::vector<std::uint8_t>& file, const qel_png_picture& picture)
{
    // igzip takes lengths of 32 bits: the rows of the largest frame GL draws, 16384x16384,
    // are 805 MB.
    const std::size_t bound = stream_bound(picture.filtered_bytes());
    file.resize(header_bytes + chunk_overhead + bound + chunk_overhead);
    std::uint8_t* out = file.data();

    std::memcpy(out, png_signature, sizeof png_signature);
    std::uint8_t* ihdr = out + sizeof png_signature + 8;
    put_u32(ihdr, std::uint32_t(picture.width));
    put_u32(ihdr + 4, std::uint32_t(picture.height));
    ihdr[8] = bit_depth;
    ihdr[9] = colour_type_rgb;
    ihdr[10] = 0;   // deflate
    ihdr[11] = 0;   // the five adaptive filters
    ihdr[12] = 0;   // not interlaced
    close_chunk(out + sizeof png_signature, "IHDR", ihdr_data_bytes);
    return {out + stream_at, bound};
}

std::span<const std::uint8_t> qel_png_end_file(std::vector<std::uint8_t>& file, std::size_t stream_bytes)
{
    if (stream_bytes == 0)   // not within the bound above: never write a cut stream
        throw std::logic_error("PNG encoder: the compressed frame did not fit its bound");
    // One IDAT holds the whole stream: even a 16384x16384 frame stays below the 2^31 bytes
    // a chunk may hold, and readers take any split.
    std::uint8_t* out = file.data();
    std::size_t at = header_bytes;
    at += close_chunk(out + at, "IDAT", stream_bytes);
    at += close_chunk(out + at, "IEND", 0);
    return {out, at};
}

void qel_png_up_rgba(const std::uint8_t* __restrict row, const std::uint8_t* __restrict above,
                     std::size_t bytes, std::uint8_t* __restrict out)
{
    std::size_t i = 0;
    for (; i + block <= bytes; i += block)
        for (std::size_t k = 0; k < block; ++k)
            out[i + k] = std::uint8_t(row[i + k] - above[i + k]);
    for (; i < bytes; ++i)
        out[i] = std::uint8_t(row[i] - above[i]);
}

// Two pixels at a time through a 64-bit word: its low six bytes are the two RGB triples, and
// the eight bytes stored overlap the next store by two.
void qel_png_pack_rgb(const std::uint8_t* __restrict rgba, std::size_t pixels, std::uint8_t* __restrict rgb)
{
    std::size_t i = 0;
    for (; i + 3 <= pixels; i += 2) {   // the store's two spare bytes stay within the row
        std::uint64_t two = 0;
        std::memcpy(&two, rgba + i * qel_png_rgba_bytes, sizeof two);
        const std::uint64_t packed = (two & 0xffffffu) | ((two >> 8) & 0xffffff000000u);
        std::memcpy(rgb + i * qel_png_rgb_bytes, &packed, sizeof packed);
    }
    for (; i < pixels; ++i)
        std::memcpy(rgb + i * qel_png_rgb_bytes, rgba + i * qel_png_rgba_bytes, qel_png_rgb_bytes);
}

std::size_t qel_png_igzip_stream(const qel_png_picture& picture, qel_png_band_filter& rows,
                                 std::vector<std::uint8_t>& level_buffer, std::span<std::uint8_t> out)
{
    level_buffer.resize(ISAL_DEF_LVL1_DEFAULT);
    isal_zstream stream;
    isal_deflate_init(&stream);
    stream.level = 1;
    stream.level_buf = level_buffer.data();
    stream.level_buf_size = std::uint32_t(level_buffer.size());
    stream.gzip_flag = IGZIP_ZLIB;
    stream.flush = NO_FLUSH;
    stream.next_out = out.data();
    stream.avail_out = std::uint32_t(out.size());
    const int rows_per_band = band_rows(picture.width);
    for (int first = 0; first < picture.height; first += rows_per_band) {
        const int count = std::min(rows_per_band, picture.height - first);
        const std::span<const std::uint8_t> band = rows.filter_band(picture, first, count);
        stream.next_in = const_cast<std::uint8_t*>(band.data());
        stream.avail_in = std::uint32_t(band.size());
        stream.end_of_stream = first + count == picture.height ? 1 : 0;
        // All of the band is taken unless the output is full.
        if (isal_deflate(&stream) != COMP_OK || stream.avail_in != 0)
            return 0;
    }
    return stream.internal_state.state == ZSTATE_END ? std::size_t(stream.total_out) : 0;
}
