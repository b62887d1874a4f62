// SPDX-License-Identifier: MIT
#include "gl/extension_list.h"

#include <cstring>

// Tries each occurrence of the name until one has a space or an end of the list on both sides.
bool qel_has_extension(const char* list, const char* name)
{
    if (list == nullptr)
        return false;
    const std::size_t length = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length)
        if ((p == list || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0'))
            return true;
    return false;
}
