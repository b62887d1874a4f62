// The largest square that fits a frame, centred: where a module's picture goes when its
// projection has aspect 1 (as the tunnel's has) and the frame is not square, so that the
// picture is not stretched; the rest of the frame keeps the clear colour.
//
// Thread: any; a pure function.
#pragma once

struct qel_square {
    int x;
    int y;
    int side;
};

// Side 0 for a frame without pixels.
inline qel_square qel_centred_square(int width, int height)
{
    const int side = width < height ? width : height;
    if (side <= 0)
        return {0, 0, 0};
    return {(width - side) / 2, (height - side) / 2, side};
}
