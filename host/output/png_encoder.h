// Encoding RGBA frames as RGB PNG bytes in memory: the chunks (signature, IHDR, one IDAT,
// IEND) are laid out here, the image data compressed into a zlib stream by ISA-L's igzip (or
// libdeflate, kept for the benchmark that chose between them) and each chunk's CRC taken
// with libdeflate's CRC-32. Nothing in the bytes varies but the pixels: no time, no text
// chunk, a fixed compressor, level and rule for the row filters, so the same pixels always
// give the same bytes on a machine. (igzip picks its code for the CPU it runs on; frames
// encoded on different CPUs decode to the same pixels.)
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

// Which library compresses the rows, at its level 1. Measured on rendered 1024x1024 frames
// with Up rows: igzip takes about half libdeflate's CPU for files about 7% larger, still
// smaller than zlib's at its level 1 on unfiltered rows; its level 2 gains under 1% more.
enum class qel_png_compressor {
    igzip,
    libdeflate,
};

// Frames are encoded while the next ones render, on the same CPUs: the fastest level wins.
inline constexpr qel_png_compressor qel_png_compressor_used = qel_png_compressor::igzip;
// Up on every row but the first: as small as choosing Sub or Up per row within 2% on
// rendered frames, without the cost of the choice.
inline constexpr qel_png_row_filter qel_png_row_filter_used = qel_png_row_filter::up;

class qel_png_encoder {
public:
    explicit qel_png_encoder(qel_png_compressor compressor = qel_png_compressor_used,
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
    struct frame_rows {
        const std::uint8_t* rgba;
        int width;
        int height;
        bool bottom_up;
    };
    // Rows `first` to first + rows - 1 of the picture (counted from its top) into filtered_.
    void filter_rows(const frame_rows& frame, int first, int rows);

    // The zlib stream of the frame's filtered rows at `out`, which holds `room` bytes; 0 if it
    // does not fit.
    std::size_t compress(const frame_rows& frame, std::uint8_t* out, std::size_t room);

    qel_png_compressor compressor_kind_;
    libdeflate_compressor* compressor_ = nullptr;
    std::vector<std::uint8_t> igzip_level_buffer_;   // igzip's working memory for its level 1
    qel_png_row_filter filter_;
    // Rows as the PNG holds them, filter byte first: a band of them for igzip, the whole
    // frame for libdeflate, which takes its input in one piece.
    std::vector<std::uint8_t> filtered_;
    std::vector<std::uint8_t> row_;        // the current row filtered, in RGBA
    std::vector<std::uint8_t> file_;
};
