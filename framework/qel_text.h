// SPDX-License-Identifier: MIT
// qel_text: a growable 8-bit string kept in a qel_array<char>, with no terminating zero stored.
//
// Layout (x86-64): chars qel_array<char> @0; 24 bytes.
//
// length() discounts one trailing zero character, if the last stored character is a zero.
// Assignment from a zero-terminated string clears first, so the string must not lie inside
// this text's own storage block.
#pragma once

#include "qel_array.h"

#include <cstdint>

class qel_text {
public:
    qel_array<char> chars;

    qel_text() = default;
    qel_text(const char* s);
    // Builds an empty text, then copies as assignment does.
    qel_text(const qel_text& other);
    ~qel_text() = default;

    qel_text& operator=(const char* s);
    qel_text& operator=(const qel_text& other);

    // Reads below `used` only, which never grows the array, so it can be const.
    std::uint32_t length() const;
    char& operator[](std::uint32_t i) { return chars[i]; }
    std::uint32_t push(char c) { return chars.push(c); }
    void clear() { chars.clear(); }
};
