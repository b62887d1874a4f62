// SPDX-License-Identifier: MIT
// How a source tells its user something: one line in OBS's log, "[<plug-in>] <message>",
// at warning level (what a source says is a problem it worked around or could not).
#pragma once

#include "source_config.h"

#include <string>

void qel_obs_log(const qel_obs_config& config, const std::string& message);
