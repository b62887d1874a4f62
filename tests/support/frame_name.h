// SPDX-License-Identifier: MIT
// The file name qel-host gives frame `index` of a run in its frames folder ("frame-0000.png").
#pragma once

#include <cstdio>
#include <string>

inline std::string frame_name(int index)
{
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.png", index);
    return name;
}
