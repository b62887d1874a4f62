// SPDX-License-Identifier: MIT
#include "loading/text_string.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Converts framework texts to strings and prepares arbitrary bytes for messages: a long value is
// cut first and escaped afterwards, and every whole occurrence of it in a message can be replaced
// by that short form.
std::string qel_to_string(const qel_text& text)
{
    const std::uint32_t length = text.length();
    return length == 0 ? std::string() : std::string(text.chars.storage, length);
}

std::string qel_printable(const std::string& text)
{
    std::string out;
    for (const unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += char(c);
        } else {
            // An escape is four characters and a terminator: byte 0x1b gives \x1b.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", unsigned(c));
            out += escaped;
        }
    }
    return out;
}

std::string qel_echoed_value(const std::string& value, std::size_t most)
{
    if (value.size() <= most)
        return qel_printable(value);
    return qel_printable(value.substr(0, most)) + "... (" + std::to_string(value.size()) + " bytes)";
}

std::string qel_with_echoed_value(const std::string& message, const std::string& value, std::size_t most)
{
    // An empty value would match without advancing, and the loop below would never end.
    if (value.empty() || value.size() <= most)
        return message;
    const std::string echoed = qel_echoed_value(value, most);
    std::string out;
    std::size_t from = 0;
    // The search resumes past the match in the original message, so echoed text is never searched
    // again.
    for (std::size_t at; (at = message.find(value, from)) != std::string::npos; from = at + value.size())
        out += message.substr(from, at - from) + echoed;
    return out + message.substr(from);
}
