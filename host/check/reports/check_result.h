// SPDX-License-Identifier: MIT
// The outcome of one check of qel-host check, as the run reports it.
//
// Thread: plain values.
#pragma once

#include <string>
#include <vector>

enum class qel_check_verdict { pass, warn, fail, skipped };

// "pass", "warn", "fail", "skipped".
const char* qel_verdict_word(qel_check_verdict verdict);

struct qel_check_result {
    std::string name;                    // "frames.at_defaults"
    std::string group;                   // "frames"
    int module = -1;                     // the module class checked, -1 for the library's checks
    qel_check_verdict verdict = qel_check_verdict::skipped;
    std::string message;                 // one line: why
    std::vector<std::string> details;    // further lines: figures, each change, each problem
    double seconds = 0.0;                // the child's whole life, start-up included
    // What the check's process itself reported, before anything its ending added: skipped
    // when it reported nothing.
    qel_check_verdict reported = qel_check_verdict::skipped;
    std::string reported_message;

    // "frames.at_defaults" or, when the library has several module classes, with "[module N]".
    std::string display_name(bool several_modules) const;
};
