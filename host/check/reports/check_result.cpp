// SPDX-License-Identifier: MIT
#include "check/reports/check_result.h"

// Turns a check's verdict and its name into the words the reports show.
const char* qel_verdict_word(qel_check_verdict verdict)
{
    switch (verdict) {
    case qel_check_verdict::pass: return "pass";
    case qel_check_verdict::warn: return "warn";
    case qel_check_verdict::fail: return "fail";
    case qel_check_verdict::skipped: return "skipped";
    }
    return "?";
}

std::string qel_check_result::display_name(bool several_modules) const
{
    // A library check keeps module -1, so it gets no suffix even when several modules are checked.
    if (!several_modules || module < 0)
        return name;
    return name + "[module " + std::to_string(module) + "]";
}
