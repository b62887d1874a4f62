// SPDX-License-Identifier: MIT
// "Did you mean ...?" for a mistyped option or command: the known names close to the one given.
//
// Thread: any; pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The option names a command's help text lists: each row of its option table starts two
// spaces in with them ("  --size WxH ...", "  --help, -h ..."). --help and -h, which every
// command takes, are always among them.
std::vector<std::string> qel_help_option_names(std::string_view help);

// The known names close to `given`, compared without their leading dashes: those it
// abbreviates ("--fr" for "--frames"), or else those a small edit away (a letter missed,
// added, changed, or two swapped, case aside: "--frame", "--farmes", "-frames", "-v"); nearest
// first, at most three, none when nothing is close.
std::vector<std::string> qel_close_names(const std::string& given, const std::vector<std::string>& known);

// "; did you mean --frames?", "; did you mean --tex0 or --tex1?", or empty.
std::string qel_did_you_mean(const std::string& given, const std::vector<std::string>& known);
