// SPDX-License-Identifier: MIT
// Strict readers for command-line values. Each takes the option's name for its message and
// refuses anything but a whole, well-formed, in-range value ("qel-host: --size 0x720: width
// must be 1 to 16384").
//
// Thread: any; pure functions.
// Throws: qel_failure (bad_request), naming the option.
#pragma once

#include <array>
#include <string>
#include <utility>

struct qel_float_range {
    float from;
    float to;
};

// A decimal integer within [low, high]; no sign, no spaces, no trailing characters.
long long qel_parse_integer(const std::string& option, const std::string& text, long long low, long long high);
// A finite decimal number.
float qel_parse_float(const std::string& option, const std::string& text);
// The same kept as a double, for a value that is not an input's (a speed, which the frei0r
// bridges take as a double too).
double qel_parse_number(const std::string& option, const std::string& text);
// "WxH", each side within [1, max_side].
std::pair<int, int> qel_parse_size(const std::string& option, const std::string& text, int max_side);
// "FROM:TO", or a single value V meaning V:V.
qel_float_range qel_parse_float_range(const std::string& option, const std::string& text);

// The same for a text whose message names it in its own way: `context` is what the message
// starts with ("--set speed=fast"), `text` the value alone ("fast").
qel_float_range qel_read_float_range(const std::string& context, const std::string& text);

struct qel_integer_range {
    long long from;
    long long to;
};
// "FROM:TO" or a single V of whole numbers, each with an optional minus sign, within [low, high].
qel_integer_range qel_read_integer_range(const std::string& context, const std::string& text, long long low,
                                         long long high);

struct qel_vector_range {
    std::array<float, 4> from{};
    std::array<float, 4> to{};
};
// "X,Y,Z" (components 3) or "X,Y,Z,W" (components 4) held, or two of them as FROM:TO, each
// component a finite number; the components beyond `components` stay 0.
qel_vector_range qel_read_vector_range(const std::string& context, const std::string& text, int components);
