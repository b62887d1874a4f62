// SPDX-License-Identifier: MIT
#include "qel_text.h"

qel_text::qel_text(const char* s)
{
    *this = s;
}

qel_text::qel_text(const qel_text& other)
{
    *this = other;
}

qel_text& qel_text::operator=(const char* s)
{
    clear();
    for (const char* p = s; *p != '\0'; ++p)
        push(*p);
    return *this;
}

qel_text& qel_text::operator=(const qel_text& other)
{
    // Must come before clear(), which would release the very characters about to be copied.
    if (&other == this)
        return *this;
    clear();
    // Bounded by length(), so one trailing zero is dropped: stored 'a', 'b', zero has used 3 but
    // copies as two characters.
    for (std::uint32_t i = 0; i < other.length(); ++i)
        push(other.chars.storage[i]);
    return *this;
}

std::uint32_t qel_text::length() const
{
    if (chars.used == 0)
        return 0;
    return chars.storage[chars.used - 1] == '\0' ? chars.used - 1 : chars.used;
}
