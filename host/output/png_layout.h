// SPDX-License-Identifier: MIT
// The parts every PNG encoder of qel-host's layout shares: the file (signature, IHDR, one IDAT,
// IEND, each chunk's CRC taken with libdeflate's CRC-32) around a zlib stream, the row
// operations on RGBA in vectorisable blocks, and igzip's stream fed a band of rows at a time.
// output/png_encoder.h puts them together for qel-host; the benchmark's variants
// (bench/png_variants.h) put them together with the other filters and compressor.
//
// Thread: any; nothing is shared, each caller brings its own buffers.
// Throws: std::bad_alloc when a buffer cannot grow; qel_png_end_file std::logic_error.
// Order: qel_png_begin_file, the stream written into the room it gives, qel_png_end_file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr std::size_t qel_png_rgb_bytes = 3;
inline constexpr std::size_t qel_png_rgba_bytes = 4;
// PNG's filter type bytes.
inline constexpr std::uint8_t qel_png_filter_none = 0;
inline constexpr std::uint8_t qel_png_filter_sub = 1;
inline constexpr std::uint8_t qel_png_filter_up = 2;

// The RGBA picture an encoder reads: `width` x `height`, 4 bytes a pixel, rows packed, the
// first row in memory the bottom of the picture when `bottom_up` (as GL reads it back).
struct qel_png_picture {
    const std::uint8_t* rgba;
    int width;
    int height;
    bool bottom_up;

    std::size_t rgba_row_bytes() const { return std::size_t(width) * qel_png_rgba_bytes; }
    // The row `y` counted from the top of the picture.
    const std::uint8_t* row(int y) const
    {
        return rgba + std::size_t(bottom_up ? height - 1 - y : y) * rgba_row_bytes();
    }
    // The bytes of the filtered rows, one filter byte and the RGB bytes each.
    std::size_t filtered_bytes() const
    {
        return (std::size_t(width) * qel_png_rgb_bytes + 1) * std::size_t(height);
    }
};

// Sizes `file` for the picture and writes the signature and the IHDR chunk; the zlib stream of
// the filtered rows goes into the room returned, which holds any such stream.
std::span<std::uint8_t> qel_png_begin_file(std::vector<std::uint8_t>& file, const qel_png_picture& picture);
// Closes the IDAT around the first `stream_bytes` of that room and appends IEND: the whole
// file. A stream of 0 bytes is one that did not fit: std::logic_error, never a cut file.
std::span<const std::uint8_t> qel_png_end_file(std::vector<std::uint8_t>& file, std::size_t stream_bytes);

// out = row less the row above: Up, in RGBA.
void qel_png_up_rgba(const std::uint8_t* __restrict row, const std::uint8_t* __restrict above,
                     std::size_t bytes, std::uint8_t* __restrict out);
// Drops every fourth byte.
void qel_png_pack_rgb(const std::uint8_t* __restrict rgba, std::size_t pixels, std::uint8_t* __restrict rgb);

// What fills the bands an igzip stream compresses: rows `first` to first + rows - 1 (counted
// from the top) filtered, filter byte first; the bytes stay valid until the next call.
class qel_png_band_filter {
public:
    virtual std::span<const std::uint8_t> filter_band(const qel_png_picture& picture, int first, int rows) = 0;

protected:
    ~qel_png_band_filter() = default;
};

// The zlib stream of the picture's rows at igzip's level 1, one stream fed a band of about
// 128 KB of filtered rows at a time (a band filtered just before it is compressed is still in
// the cache, and an encoder's memory is a band, not a frame). `level_buffer` is igzip's working
// memory, sized on the first call and kept by the caller. Returns the stream's bytes, or 0
// when it does not fit `out`.
std::size_t qel_png_igzip_stream(const qel_png_picture& picture, qel_png_band_filter& rows,
                                 std::vector<std::uint8_t>& level_buffer, std::span<std::uint8_t> out);
