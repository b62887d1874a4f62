// SPDX-License-Identifier: MIT
#include "commands/option_values.h"

#include "command_failure.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// An empty value is shown as '' so that the message does not seem to end after the option's name.
std::string label(const std::string& option, const std::string& text)
{
    return option + " " + (text.empty() ? std::string("''") : text);
}

// Stricter than strtoll, which would take leading spaces, a sign, or digits followed by other
// text. Empty text is refused too, as it holds no number.
bool all_digits(const std::string& text)
{
    if (text.empty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The value of `part` (a side, the start of a range) as a whole number, or a usage failure
// that names the full text.
long long read_integer(const std::string& what, const std::string& part, long long low, long long high,
                       const std::string& context)
{
    const std::string range = std::to_string(low) + " to " + std::to_string(high);
    // A sign is no digit, so "-5" is refused here even if `low` is negative;
    // qel_read_integer_range() is the reader that takes one.
    if (!all_digits(part))
        fail_usage(context + ": " + what + " must be a whole number, " + range);
    // Digits only, so a value too long for strtoll is simply too large.
    errno = 0;
    const long long value = std::strtoll(part.c_str(), nullptr, 10);
    if (errno == ERANGE || value < low || value > high)
        fail_usage(context + ": " + what + " must be " + range);
    return value;
}

// The value as a double, within the range of a float (as every number of the inputs is).
double read_number(const std::string& what, const std::string& part, const std::string& context)
{
    const char* begin = part.c_str();
    char* end = nullptr;
    errno = 0;
    // strtod would skip leading spaces, so they are refused beforehand, along with empty text.
    // Both give NAN and leave `end` null. The cast is needed because isspace is undefined for a
    // negative char.
    const double value = part.empty() || std::isspace(static_cast<unsigned char>(part[0]))
                             ? NAN
                             : std::strtod(begin, &end);
    // The whole text must be used up: "12.5s" stops at the s and is refused. The NaN test also
    // catches a typed "nan", which strtod accepts.
    if (std::isnan(value) || end == nullptr || *end != '\0')
        fail_usage(context + ": " + what + " must be a number such as 12.5");
    // "1e39" fits a double but becomes infinite as a float, so it is refused, as is "inf". "1e-50"
    // passes, and is 0 once narrowed to float.
    if (errno == ERANGE || !std::isfinite(float(value)))
        fail_usage(context + ": " + what + " is out of range for a 32-bit float");
    return value;
}

float read_float(const std::string& what, const std::string& part, const std::string& context)
{
    return float(read_number(what, part, context));
}

} // namespace

long long qel_parse_integer(const std::string& option, const std::string& text, long long low, long long high)
{
    return read_integer("the value", text, low, high, label(option, text));
}

float qel_parse_float(const std::string& option, const std::string& text)
{
    return read_float("the value", text, label(option, text));
}

// Held to a float's range but returned as a double, so that --speed keeps the digits a float would
// round off.
double qel_parse_number(const std::string& option, const std::string& text)
{
    return read_number("the value", text, label(option, text));
}

std::pair<int, int> qel_parse_size(const std::string& option, const std::string& text, int max_side)
{
    const std::string context = label(option, text);
    const std::size_t x = text.find('x');
    // Exactly one x is needed. "512x" gets past this test, and its empty height is then refused by
    // read_integer(). Both sides are at most `max_side`, an int, so the narrowing below loses
    // nothing.
    if (x == std::string::npos || text.find('x', x + 1) != std::string::npos)
        fail_usage(context + ": the size is WIDTHxHEIGHT, such as 512x512");
    const long long width = read_integer("width", text.substr(0, x), 1, max_side, context);
    const long long height = read_integer("height", text.substr(x + 1), 1, max_side, context);
    return {int(width), int(height)};
}

qel_float_range qel_parse_float_range(const std::string& option, const std::string& text)
{
    return qel_read_float_range(label(option, text), text);
}

qel_integer_range qel_read_integer_range(const std::string& context, const std::string& text, long long low,
                                         long long high)
{
    const auto read = [&](const std::string& what, const std::string& part) {
        // One minus sign is taken off and the rest must be digits, so "-", "--5" and "+5" are
        // refused.
        const bool negative = !part.empty() && part[0] == '-';
        const std::string digits = negative ? part.substr(1) : part;
        const std::string range = std::to_string(low) + " to " + std::to_string(high);
        if (!all_digits(digits))
            fail_usage(context + ": " + what + " must be a whole number, " + range);
        // Cleared first because strtoll sets errno on an error but does not reset it on success;
        // an old ERANGE would refuse a good value.
        errno = 0;
        // Read as a magnitude and negated after: "-2147483648" gives 2147483648, then the lowest
        // 32-bit integer. The magnitude is never negative, so negating it cannot overflow.
        const long long magnitude = std::strtoll(digits.c_str(), nullptr, 10);
        const long long value = negative ? -magnitude : magnitude;
        if (errno == ERANGE || value < low || value > high)
            fail_usage(context + ": " + what + " must be " + range);
        return value;
    };
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        const long long value = read("the value", text);
        // A single value fills both ends, which is how a held input is told from a moving one.
        return {value, value};
    }
    if (text.find(':', colon + 1) != std::string::npos)
        fail_usage(context + ": a range is FROM:TO, such as 0:60");
    // Braces evaluate left to right, so if both sides are bad the message names FROM. The order of
    // the ends is not checked: 60:0 is a range that runs down.
    return {read("FROM", text.substr(0, colon)), read("TO", text.substr(colon + 1))};
}

qel_float_range qel_read_float_range(const std::string& context, const std::string& text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        const float value = read_float("the value", text, context);
        return {value, value};
    }
    // A second colon is refused here with the form to use, before it could turn up as a bad number
    // in TO.
    if (text.find(':', colon + 1) != std::string::npos)
        fail_usage(context + ": a range is FROM:TO, such as 0:60");
    return {read_float("FROM", text.substr(0, colon), context), read_float("TO", text.substr(colon + 1), context)};
}

// `components` must be 3 or 4: the names and the result array have four places, and any count
// other than 3 is described as four.
qel_vector_range qel_read_vector_range(const std::string& context, const std::string& text, int components)
{
    static const char* const names[] = {"X", "Y", "Z", "W"};
    const std::string form = components == 3 ? "X,Y,Z" : "X,Y,Z,W";
    const auto read = [&](const std::string& what, const std::string& part) {
        // Starts at zero, so a three-component vector leaves W at 0.
        std::array<float, 4> values{};
        std::size_t start = 0;
        for (int i = 0; i < components; ++i) {
            const std::size_t comma = part.find(',', start);
            const bool last = i + 1 == components;
            // Catches both errors with one test: a comma must follow each number but the last. For
            // three components "0,1" has none after the second number and "0,1,2,3" has one after
            // the third, so both are refused.
            if (last != (comma == std::string::npos))
                fail_usage(context + ": " + what + " takes " + std::to_string(components) + " numbers, " + form
                           + ", such as " + (components == 3 ? "0,1,0" : "0,1,0,1"));
            const std::string component = part.substr(start, last ? std::string::npos : comma - start);
            values[std::size_t(i)] = read_float(what + " " + names[i], component, context);
            // After the last component `comma` is npos and this wraps to 0, but the loop ends
            // before `start` is used again.
            start = comma + 1;
        }
        return values;
    };
    // The colon splits before the commas do, so "0,0,0:1,1,1" gives two whole vectors, and each
    // side must have all its components.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        const std::array<float, 4> value = read("the value", text);
        return {value, value};
    }
    if (text.find(':', colon + 1) != std::string::npos)
        fail_usage(context + ": a range is FROM:TO, such as " + (components == 3 ? "0,0,0:1,1,1" : "0,0,0,0:1,1,1,1"));
    return {read("FROM", text.substr(0, colon)), read("TO", text.substr(colon + 1))};
}
