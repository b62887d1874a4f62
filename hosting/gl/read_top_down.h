// SPDX-License-Identifier: MIT
// Reading the bound read framebuffer straight into a caller's buffer, rows top-down: for front
// ends whose pictures are stored top row first (video frames, most image libraries), while GL
// reads bottom row first.
//
// Where the driver can turn the rows itself (GL_MESA_pack_invert, as Mesa's drivers offer),
// the read does it at no cost; elsewhere the rows are swapped in place after one read of the
// whole frame, which costs far less than a read per row and needs no second frame of memory.
//
// Thread: the thread whose GL context is current, for construction and read().
// Throws: nothing of its own.
#pragma once

#include <cstdint>

class qel_top_down_reader {
public:
    enum class way { best, swap_rows };

    // With the GL context current; `way::swap_rows` leaves the driver's turning unused.
    explicit qel_top_down_reader(way chosen = way::best);

    // Reads width x height RGBA8 pixels from the origin of the read framebuffer into `rgba`
    // (width * height * 4 bytes: R, G, B, A in memory, the top row first, no padding). Waits
    // for the frame to be complete. Leaves the pack alignment at 1, all else as it found it.
    void read(int width, int height, std::uint8_t* rgba) const;

    bool driver_turns_rows() const { return driver_turns_; }

private:
    bool driver_turns_ = false;
};
