// Encoding RGBA frames as RGB PNG bytes in memory: the chunks (signature, IHDR, one IDAT,
// IEND) are laid out here, the image data compressed with libdeflate and each chunk's CRC
// taken with libdeflate's CRC-32. Nothing in the bytes varies but the pixels: no time, no
// text chunk, a fixed compression level and a fixed rule for the row filters, so the same
// pixels always give the same bytes.
//
// One encoder serves one thread; its buffers and compressor are kept between frames, so a
// run of frames of one size obtains memory only for the first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

struct libdeflate_compressor;

// How each row is filtered before compression. The rule the host writes with is
// qel_png_row_filter_used; the others are kept for the benchmark that chose it.
enum class qel_png_row_filter {
    none,
    sub,   // each byte less the same channel of the pixel on its left
    up,    // each byte less the same byte of the row above
    // Per row, Sub or Up, whichever leaves the smaller sum of magnitudes (the bytes read as
    // signed), estimated on a quarter of the row.
    sub_or_up,
};

// Level 1 is libdeflate's fastest; frames are encoded while the next ones render.
inline constexpr int qel_png_deflate_level = 1;
inline constexpr qel_png_row_filter qel_png_row_filter_used = qel_png_row_filter::sub_or_up;

class qel_png_encoder {
public:
    explicit qel_png_encoder(int level = qel_png_deflate_level,
                             qel_png_row_filter filter = qel_png_row_filter_used);
    ~qel_png_encoder();
    qel_png_encoder(const qel_png_encoder&) = delete;
    qel_png_encoder& operator=(const qel_png_encoder&) = delete;

    // The PNG file of `width` x `height` RGBA pixels (4 bytes a pixel, rows packed; the
    // fourth byte is dropped). With `bottom_up` the first row in memory is the bottom of
    // the picture, as GL reads it back. The bytes stay valid until the next call.
    // Throws std::bad_alloc when memory runs out.
    std::span<const std::uint8_t> encode(const std::uint8_t* rgba, int width, int height, bool bottom_up);

private:
    void filter_rows(const std::uint8_t* rgba, int width, int height, bool bottom_up);

    libdeflate_compressor* compressor_;
    qel_png_row_filter filter_;
    std::vector<std::uint8_t> filtered_;   // the rows as the PNG holds them, filter byte first
    std::vector<std::uint8_t> row_;        // the current row filtered, in RGBA
    std::vector<std::uint8_t> file_;
};
