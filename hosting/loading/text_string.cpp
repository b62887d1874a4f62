// SPDX-License-Identifier: MIT
#include "loading/text_string.h"

#include <cstdint>
#include <cstdio>

std::string qel_to_string(const qel_text& text)
{
    const std::uint32_t length = text.length();
    // An empty text returns before its storage is read. Otherwise the length goes with the
    // pointer, so the copy needs no terminating zero.
    return length == 0 ? std::string() : std::string(text.chars.storage, length);
}

std::string qel_printable(const std::string& text)
{
    std::string out;
    for (const unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += char(c);
        } else {
            char escaped[8];
            // Two digits at most: byte 0x1b becomes \x1b, four characters and a terminator.
            std::snprintf(escaped, sizeof escaped, "\\x%02x", unsigned(c));
            out += escaped;
        }
    }
    return out;
}
