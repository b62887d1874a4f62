// Reading the bound read framebuffer straight into a caller's buffer, rows top-down: for front
// ends whose pictures are stored top row first (video frames, most image libraries), while GL
// reads bottom row first.
#pragma once

#include <cstdint>

// Reads width x height RGBA8 pixels from the origin of the read framebuffer into `rgba`
// (width * height * 4 bytes: R, G, B, A in memory, the top row first, no padding). Waits for
// the frame to be complete. Changes no GL state but the pack alignment, left at 1.
void qel_read_top_down(int width, int height, std::uint8_t* rgba);
