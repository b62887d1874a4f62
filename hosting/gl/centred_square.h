// SPDX-License-Identifier: MIT
// Where a module's picture goes in a frame when its projection has aspect 1 (as the tunnel's
// has) and the frame may not be square: the fit. Every front end offers the same three, by the
// same words:
//   bars     the largest centred square that fits; the rest keeps the clear colour (black bars)
//   stretch  the whole frame; the picture is stretched to its shape
//   crop     the smallest centred square that covers the frame; the picture fills it, its
//            overhang on the long sides cut off
// A square frame gets the same viewport from all three, so its pixels do not depend on the fit.
//
// Thread: any; pure functions.
#pragma once

#include <optional>
#include <string_view>

struct qel_square {
    int x;
    int y;
    int side;
};

// The largest square that fits, centred. Side 0 for a frame without pixels.
inline qel_square qel_centred_square(int width, int height)
{
    const int side = width < height ? width : height;
    if (side <= 0)
        return {0, 0, 0};
    return {(width - side) / 2, (height - side) / 2, side};
}

enum class qel_fit { bars, stretch, crop };

// A GL viewport: origin at the frame's lower left, which may lie outside the frame (crop).
struct qel_viewport {
    int x;
    int y;
    int width;
    int height;
};

// The viewport of the picture in a frame of width x height under `fit`; all zero for a frame
// without pixels. Crop's square has side max(width, height) and a negative offset on the short
// axis, so the frame shows its middle.
inline qel_viewport qel_fit_viewport(int width, int height, qel_fit fit)
{
    if (width <= 0 || height <= 0)
        return {0, 0, 0, 0};
    switch (fit) {
    case qel_fit::stretch:
        return {0, 0, width, height};
    case qel_fit::crop: {
        const int side = width > height ? width : height;
        return {(width - side) / 2, (height - side) / 2, side, side};
    }
    case qel_fit::bars:
        break;
    }
    const qel_square square = qel_centred_square(width, height);
    return {square.x, square.y, square.side, square.side};
}

// The words for the fits, as users type them ("bars", "stretch", "crop"), and back; none for
// any other word.
inline const char* qel_fit_word(qel_fit fit)
{
    switch (fit) {
    case qel_fit::stretch: return "stretch";
    case qel_fit::crop: return "crop";
    case qel_fit::bars: break;
    }
    return "bars";
}

inline std::optional<qel_fit> qel_fit_of_word(std::string_view word)
{
    for (const qel_fit fit : {qel_fit::bars, qel_fit::stretch, qel_fit::crop})
        if (word == qel_fit_word(fit))
            return fit;
    return std::nullopt;
}
