// SPDX-License-Identifier: MIT
// RGBA frames as 8-bit Y'CbCr planes for a YUV4MPEG2 stream: BT.601 matrix, limited ("TV")
// range (Y' 16 to 235, Cb and Cr 16 to 240), in 4:2:0 or 4:4:4.
//
// BT.601 because a y4m stream cannot name its matrix and that is what readers assume when
// none is given; limited range because it is what every player and encoder takes without
// being told. In 4:2:0 each chroma sample is the mean of a 2x2 block of pixels, which is the
// centred siting that the stream header's "C420jpeg" declares; an odd last column or row is
// paired with itself.
//
// Thread: any; the planes are the caller's, one set a thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum class qel_chroma_layout { c420, c444 };

struct qel_yuv_planes {
    int width = 0;
    int height = 0;
    qel_chroma_layout layout = qel_chroma_layout::c420;
    std::vector<std::uint8_t> bytes;    // Y' plane, then Cb, then Cr, rows top to bottom

    int chroma_width() const { return layout == qel_chroma_layout::c444 ? width : (width + 1) / 2; }
    int chroma_height() const { return layout == qel_chroma_layout::c444 ? height : (height + 1) / 2; }
    std::size_t luma_bytes() const { return std::size_t(width) * std::size_t(height); }
    std::size_t chroma_bytes() const { return std::size_t(chroma_width()) * std::size_t(chroma_height()); }
    std::size_t frame_bytes() const { return luma_bytes() + 2 * chroma_bytes(); }
};

// Sizes `planes` for frames of that size and layout; the storage is kept for every frame after.
void qel_size_yuv_planes(qel_yuv_planes& planes, int width, int height, qel_chroma_layout layout);

// Converts `rgba` (4 bytes a pixel, rows packed; with `bottom_up` the first row is the bottom
// of the picture, as GL reads it) into `planes`, already sized for it. Alpha is ignored.
void qel_convert_to_yuv(const std::uint8_t* rgba, bool bottom_up, qel_yuv_planes& planes);
