// SPDX-License-Identifier: MIT
#include "output/frame_rate.h"

#include "command_failure.h"

#include <cctype>
#include <numeric>

namespace {

// Turns the text of a frame rate option into a reduced fraction using integers only, so no rate is
// rounded on the way. The text is tried as a known name, then as a fraction, a decimal and a whole
// number, and the result passes one shared range check before it is reduced. whole_number() limits
// the digits, which keeps the later products inside 64 bits.
struct named_rate {
    const char* name;
    long long numerator, denominator;
};

// ffmpeg's names for the usual rates.
constexpr named_rate named_rates[] = {{"ntsc", 30000, 1001}, {"pal", 25, 1},        {"qntsc", 30000, 1001},
                                      {"qpal", 25, 1},       {"film", 24, 1},       {"ntsc-film", 24000, 1001}};

// Digits at most: a numerator or denominator stays far inside 64 bits.
constexpr std::size_t most_digits = 9;

// Takes digits only, so signs, spaces and empty text are refused; `value` is left as it was on
// failure.
bool whole_number(const std::string& text, long long& value)
{
    if (text.empty() || text.size() > most_digits)
        return false;
    for (const char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    value = std::stoll(text);
    return true;
}

} // namespace

qel_frame_rate qel_parse_frame_rate(const std::string& option, const std::string& text, long long most)
{
    qel_frame_rate rate;
    bool read = false;
    for (const named_rate& named : named_rates)
        if (text == named.name) {
            rate = {named.numerator, named.denominator};
            read = true;
        }
    const std::size_t slash = text.find('/');
    const std::size_t point = text.find('.');
    // A name that matched already set the rate, so the parsing below is passed over.
    if (read) {
    } else if (slash != std::string::npos) {
        read = whole_number(text.substr(0, slash), rate.numerator)
               && whole_number(text.substr(slash + 1), rate.denominator);
    } else if (point != std::string::npos) {
        long long whole = 0, fraction = 0;
        const std::string decimals = text.substr(point + 1);
        // ".5" is accepted, with a whole part of 0, but "30." is not, since its decimals are
        // empty. The last test limits whole and decimal digits together to nine.
        read = (point == 0 || whole_number(text.substr(0, point), whole)) && whole_number(decimals, fraction)
               && point + decimals.size() <= most_digits;
        if (read) {
            rate.denominator = 1;
            for (std::size_t i = 0; i < decimals.size(); ++i)
                rate.denominator *= 10;
            // For 29.97 the denominator is 100 and the numerator 29 * 100 + 97 = 2997.
            rate.numerator = whole * rate.denominator + fraction;
        }
    } else {
        read = whole_number(text, rate.numerator);
        rate.denominator = 1;
    }
    if (!read)
        fail_usage(option + " " + text + ": a frame rate is a number (30, 29.97), a fraction (30000/1001) or "
                   "ntsc, pal, film or ntsc-film");
    // Multiplying by the denominator compares exactly, without a division. A zero denominator such
    // as 30/0 is refused here, before the reduction.
    if (rate.numerator <= 0 || rate.denominator <= 0 || rate.numerator > most * rate.denominator)
        fail_usage(option + " " + text + ": the frame rate is above 0 and at most " + std::to_string(most)
                   + " frames a second");
    // Both parts are above 0 here, so the divisor is at least 1; 30000/1000 becomes 30/1.
    const long long common = std::gcd(rate.numerator, rate.denominator);
    return {rate.numerator / common, rate.denominator / common};
}
