// SPDX-License-Identifier: MIT
#include "bridge_messages.h"

#include <cstdio>

void qel_frei0r_say(const qel_frei0r_config& config, const std::string& message)
{
    std::string line = std::string(config.bridge_name) + ": ";
    for (const char c : message)
        line += c == '\n' ? std::string("; ") : std::string(1, c);
    line += '\n';
    // One call, so that lines of instances on other threads do not interleave within it.
    std::fputs(line.c_str(), stderr);
}
