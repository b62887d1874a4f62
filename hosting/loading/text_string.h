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

// A value given by a user or a host, as a message echoes it: printable, and cut to its first
// `most` bytes, with "... (N bytes)", when longer, so that a value of megabytes (a host's bad
// string parameter) makes a line, not megabytes of log.
std::string qel_echoed_value(const std::string& value, std::size_t most = 64);

// `message` with each whole `value` in it echoed as qel_echoed_value gives it.
std::string qel_with_echoed_value(const std::string& message, const std::string& value, std::size_t most = 64);
