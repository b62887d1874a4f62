// SPDX-License-Identifier: MIT
// The tables of one OBS source's configuration, put together at compile time from the columns
// the CMake call writes (qel_obs_source_config.h.in): one array a field, the entries of a table
// at the same index in each, and a last entry that is not counted, so no array is empty.
//
// Thread: constant data.
#pragma once

#include "source_config.h"

#include <array>
#include <cstddef>

template <std::size_t N>
constexpr std::array<qel_obs_number, N> qel_obs_number_table(const char* const (&names)[N], const double (&lows)[N],
                                                             const double (&highs)[N], const double (&initials)[N],
                                                             double step)
{
    std::array<qel_obs_number, N> table{};
    for (std::size_t i = 0; i < N; ++i)
        table[i] = {names[i], lows[i], highs[i], initials[i], names[i] == nullptr ? 0.0 : step};
    return table;
}

template <std::size_t N>
constexpr std::array<qel_obs_texture_input, N> qel_obs_texture_table(const char* const (&names)[N],
                                                                     const qel_builtin_picture (&builtins)[N])
{
    std::array<qel_obs_texture_input, N> table{};
    for (std::size_t i = 0; i < N; ++i)
        table[i] = {names[i], builtins[i]};
    return table;
}
