#include "output/png_encoder.h"

#include <isa-l/igzip_lib.h>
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
constexpr std::uint8_t filter_none = 0;   // PNG's filter type bytes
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

// The loops below work on RGBA, four bytes a pixel, in blocks of a fixed length that the
// compiler turns into vector instructions; only the packing to RGB shuffles bytes.
constexpr std::size_t block = 16;

// out = row less the pixel on its left (the first pixel less nothing): Sub, in RGBA.
void sub_rgba(const std::uint8_t* __restrict row, std::size_t bytes, std::uint8_t* __restrict out)
{
    std::memcpy(out, row, std::min(bytes, rgba_bytes));
    std::size_t i = rgba_bytes;
    for (; i + block <= bytes; i += block)
        for (std::size_t k = 0; k < block; ++k)
            out[i + k] = std::uint8_t(row[i + k] - row[i + k - rgba_bytes]);
    for (; i < bytes; ++i)
        out[i] = std::uint8_t(row[i] - row[i - rgba_bytes]);
}

// out = row less the row above: Up, in RGBA.
void up_rgba(const std::uint8_t* __restrict row, const std::uint8_t* __restrict above, std::size_t bytes,
             std::uint8_t* __restrict out)
{
    std::size_t i = 0;
    for (; i + block <= bytes; i += block)
        for (std::size_t k = 0; k < block; ++k)
            out[i + k] = std::uint8_t(row[i + k] - above[i + k]);
    for (; i < bytes; ++i)
        out[i] = std::uint8_t(row[i] - above[i]);
}

// Drops every fourth byte. Two pixels at a time through a 64-bit word: its low six bytes are
// the two RGB triples, and the eight bytes stored overlap the next store by two.
void pack_rgb(const std::uint8_t* __restrict rgba, std::size_t pixels, std::uint8_t* __restrict rgb)
{
    std::size_t i = 0;
    for (; i + 3 <= pixels; i += 2) {   // the store's two spare bytes stay within the row
        std::uint64_t two = 0;
        std::memcpy(&two, rgba + i * rgba_bytes, sizeof two);
        const std::uint64_t packed = (two & 0xffffffu) | ((two >> 8) & 0xffffff000000u);
        std::memcpy(rgb + i * rgb_bytes, &packed, sizeof packed);
    }
    for (; i < pixels; ++i)
        std::memcpy(rgb + i * rgb_bytes, rgba + i * rgba_bytes, rgb_bytes);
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
            sub += unsigned(magnitude(std::uint8_t(row[i + k] - row[i + k - rgba_bytes])) & colour_bytes_mask[k]);
            up += unsigned(magnitude(std::uint8_t(row[i + k] - above[i + k])) & colour_bytes_mask[k]);
        }
        sub_total += sub;
        up_total += up;
    }
    return up_total < sub_total;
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
    return int(std::max<std::size_t>(1, band_bytes / (std::size_t(width) * rgb_bytes + 1)));
}

} // namespace

qel_png_encoder::qel_png_encoder(qel_png_compressor compressor, qel_png_row_filter filter)
    : compressor_kind_(compressor), filter_(filter)
{
    if (compressor == qel_png_compressor::igzip) {
        igzip_level_buffer_.resize(ISAL_DEF_LVL1_DEFAULT);
        return;
    }
    compressor_ = libdeflate_alloc_compressor(1);
    if (compressor_ == nullptr)
        throw std::bad_alloc();
}

qel_png_encoder::~qel_png_encoder()
{
    if (compressor_ != nullptr)
        libdeflate_free_compressor(compressor_);
}

std::size_t qel_png_encoder::compress(const frame_rows& frame, std::uint8_t* out, std::size_t room)
{
    if (compressor_kind_ == qel_png_compressor::libdeflate) {
        filter_rows(frame, 0, frame.height);
        return libdeflate_zlib_compress(compressor_, filtered_.data(), filtered_.size(), out, room);
    }
    // One stream, fed a band of rows at a time: the band filtered just before it is
    // compressed is still in the cache, and an encoder's memory is a band, not a frame.
    isal_zstream stream;
    isal_deflate_init(&stream);
    stream.level = 1;
    stream.level_buf = igzip_level_buffer_.data();
    stream.level_buf_size = std::uint32_t(igzip_level_buffer_.size());
    stream.gzip_flag = IGZIP_ZLIB;
    stream.flush = NO_FLUSH;
    stream.next_out = out;
    stream.avail_out = std::uint32_t(room);
    const int rows_per_band = band_rows(frame.width);
    for (int first = 0; first < frame.height; first += rows_per_band) {
        const int rows = std::min(rows_per_band, frame.height - first);
        filter_rows(frame, first, rows);
        stream.next_in = filtered_.data();
        stream.avail_in = std::uint32_t(filtered_.size());
        stream.end_of_stream = first + rows == frame.height ? 1 : 0;
        // All of the band is taken unless the output is full.
        if (isal_deflate(&stream) != COMP_OK || stream.avail_in != 0)
            return 0;
    }
    return stream.internal_state.state == ZSTATE_END ? std::size_t(stream.total_out) : 0;
}

void qel_png_encoder::filter_rows(const frame_rows& frame, int first, int rows)
{
    const std::size_t pixels = std::size_t(frame.width);
    const std::size_t source_bytes = pixels * rgba_bytes;
    const std::size_t row_bytes = pixels * rgb_bytes;
    filtered_.resize((row_bytes + 1) * std::size_t(rows));
    row_.resize(source_bytes);
    std::uint8_t* filtered_row = row_.data();
    const auto source = [&](int y) {
        return frame.rgba + std::size_t(frame.bottom_up ? frame.height - 1 - y : y) * source_bytes;
    };
    for (int y = first; y < first + rows; ++y) {
        const std::uint8_t* row = source(y);
        std::uint8_t* out = filtered_.data() + std::size_t(y - first) * (row_bytes + 1);
        // The row above the first is all zero, as PNG takes it: Up there is no filter.
        std::uint8_t type = filter_none;
        switch (filter_) {
        case qel_png_row_filter::none:
            break;
        case qel_png_row_filter::sub:
            type = filter_sub;
            break;
        case qel_png_row_filter::up:
            type = y > 0 ? filter_up : filter_none;
            break;
        case qel_png_row_filter::sub_or_up:
            type = y > 0 && up_beats_sub(row, source(y - 1), source_bytes) ? filter_up : filter_sub;
            break;
        }
        out[0] = type;
        if (type == filter_none) {
            pack_rgb(row, pixels, out + 1);
            continue;
        }
        if (type == filter_sub)
            sub_rgba(row, source_bytes, filtered_row);
        else
            up_rgba(row, source(y - 1), source_bytes, filtered_row);
        pack_rgb(filtered_row, pixels, out + 1);
    }
}

std::span<const std::uint8_t> qel_png_encoder::encode(const std::uint8_t* rgba, int width, int height, bool bottom_up)
{
    const frame_rows frame{rgba, width, height, bottom_up};
    // igzip takes lengths of 32 bits: the rows of the largest frame GL draws, 16384x16384,
    // are 805 MB.
    const std::size_t bound = stream_bound((std::size_t(width) * rgb_bytes + 1) * std::size_t(height));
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
    const std::size_t compressed = compress(frame, out + at + 8, bound);
    if (compressed == 0)   // not within the bound above: never write a cut stream
        throw std::logic_error("PNG encoder: the compressed frame did not fit its bound");
    at += close_chunk(out + at, "IDAT", compressed);
    at += close_chunk(out + at, "IEND", 0);
    return {out, at};
}
