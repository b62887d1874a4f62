// SPDX-License-Identifier: MIT
// Small helpers shared by the parameter and texture tests.
#pragma once

#include "qel_text.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

// The characters a text holds up to its length, as a std::string.
inline std::string text_of(const qel_text& text)
{
    return std::string(text.chars.storage == nullptr ? "" : text.chars.storage, text.length());
}

// Byte distance of a member from the start of its object, for any class (offsetof is only
// defined for standard-layout ones).
template <typename Object, typename Member>
std::ptrdiff_t offset_in(const Object& object, const Member& member)
{
    return reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&object);
}

inline std::uint32_t bits_of(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}
