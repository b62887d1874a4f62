// SPDX-License-Identifier: MIT
// A frame rate as ffmpeg takes one: a whole number (30), a fraction (30000/1001), a decimal
// (29.97, kept exact as 2997/100) or one of ffmpeg's names for the usual rates (ntsc, pal,
// film, ntsc-film). Kept as a reduced fraction, so that the y4m header (F30000:1001) and
// ffmpeg's -framerate say exactly the rate given, and the run's clock counts in it.
//
// Thread: any. Throws: qel_parse_frame_rate, qel_failure (bad_request) naming the option.
#pragma once

#include <string>

struct qel_frame_rate {
    long long numerator = 30;
    long long denominator = 1;

    double value() const { return double(numerator) / double(denominator); }
    // "30", or "30000/1001".
    std::string text() const
    {
        return denominator == 1 ? std::to_string(numerator)
                                : std::to_string(numerator) + "/" + std::to_string(denominator);
    }
};

// `text` as a rate above 0 and at most `most` frames a second; refused naming `option`.
qel_frame_rate qel_parse_frame_rate(const std::string& option, const std::string& text, long long most);
