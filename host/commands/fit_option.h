// SPDX-License-Identifier: MIT
// --fit bars|stretch|crop, and --stretch as its short form: how render and view put the
// module's square picture into a frame or window of another shape (gl/centred_square.h).
// Given twice with different fits, the option is refused rather than one silently winning.
//
// Thread: the command's.
// Throws: qel_failure (bad_request), naming the option.
#pragma once

#include "commands/command_line.h"
#include "gl/centred_square.h"

#include <string>

struct qel_fit_option {
    // Filling the frame, as the frei0r bridges and the OBS source do and as a video maker
    // expects of a frame of another shape.
    qel_fit fit = qel_fit::crop;

    // Takes --fit or --stretch. False, taking nothing, for any other option.
    // Throws: qel_failure (bad_request) for a word that is not a fit, or a second fit
    // that differs from the first.
    bool take(qel_command_line& line, const std::string& name);

private:
    std::string given_;   // the option that chose the fit, as given; empty: the default
};

// "bars", "stretch" or "crop"; anything else is a usage failure naming `option` and the words.
qel_fit qel_parse_fit(const std::string& option, const std::string& text);
