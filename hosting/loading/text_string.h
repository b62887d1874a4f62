// SPDX-License-Identifier: MIT
// A framework text as a std::string, and any text as it may be shown on a terminal. Here, not
// beside qel_text in framework/: the framework is shared byte for byte with the plug-in, and
// only hosts turn a module's texts into strings and messages.
//
// Thread: any; both are pure functions.
// Throws: std::bad_alloc only.
#pragma once

#include "qel_text.h"

#include <string>

// The characters of a framework text (length() of them).
std::string qel_to_string(const qel_text& text);

// A text as it may be shown on a terminal: bytes outside printable ASCII, and the backslash,
// become \xNN, so a plug-in cannot send control sequences through its texts.
std::string qel_printable(const std::string& text);
