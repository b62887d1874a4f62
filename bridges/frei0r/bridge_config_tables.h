// SPDX-License-Identifier: MIT
// The tables of one bridge's configuration, put together at compile time from the columns the
// CMake call writes (qel_frei0r_bridge_config.h.in): one array a field, the entries of a table
// at the same index in each, and a last entry that is not counted, so no array is empty.
//
// Thread: constant data.
#pragma once

#include "bridge_config.h"

#include <array>
#include <cstddef>

template <std::size_t N>
constexpr std::array<qel_frei0r_float_input, N> qel_frei0r_float_table(const char* const (&names)[N],
                                                                       const double (&lows)[N],
                                                                       const double (&highs)[N],
                                                                       const double (&initials)[N],
                                                                       const char* const (&explanations)[N])
{
    std::array<qel_frei0r_float_input, N> table{};
    for (std::size_t i = 0; i < N; ++i)
        table[i] = {names[i], lows[i], highs[i], initials[i], explanations[i]};
    return table;
}

template <std::size_t N>
constexpr std::array<qel_frei0r_texture_input, N> qel_frei0r_texture_table(const char* const (&names)[N],
                                                                           const qel_builtin_picture (&builtins)[N],
                                                                           const char* const (&explanations)[N])
{
    std::array<qel_frei0r_texture_input, N> table{};
    for (std::size_t i = 0; i < N; ++i)
        table[i] = {names[i], builtins[i], explanations[i]};
    return table;
}
