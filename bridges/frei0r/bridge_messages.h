// SPDX-License-Identifier: MIT
// How a bridge tells its user something: one line on standard error, "<bridge>: <message>".
// A frei0r host has no other channel for it, and one line a problem keeps logs readable.
//
// Thread: any; each line is written with one call.
// Throws: nothing of its own.
#pragma once

#include "bridge_config.h"

#include <string>

void qel_frei0r_say(const qel_frei0r_config& config, const std::string& message);
