// SPDX-License-Identifier: MIT
#include "gl/pixel_readback.h"

// Members are initialised in declaration order, so the pool is complete before the reader factory
// receives it, here and in the constructor below.
qel_pixel_readback::qel_pixel_readback(int width, int height, int ring_size)
    : frames_(width, height), reader_(qel_make_frame_reader(frames_, ring_size))
{
}

qel_pixel_readback::qel_pixel_readback(int width, int height, int ring_size, qel_headless_gl& renderer,
                                       int framebuffers)
    : frames_(width, height), reader_(qel_make_frame_reader(frames_, ring_size, &renderer, framebuffers))
{
}
