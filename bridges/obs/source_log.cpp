// SPDX-License-Identifier: MIT
#include "source_log.h"

#include <util/base.h>

// Writes a warning to OBS's log, joining the message's lines: "a\nb" comes out as "a; b".
void qel_obs_log(const qel_obs_config& config, const std::string& message)
{
    std::string line;
    for (const char c : message)
        line += c == '\n' ? std::string("; ") : std::string(1, c);
    blog(LOG_WARNING, "[%s] %s", config.file_name, line.c_str());
}
