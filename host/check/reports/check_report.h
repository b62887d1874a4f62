// SPDX-License-Identifier: MIT
// What a check run reports: the table on standard output, and the same results as JSON and
// as JUnit XML for CI systems.
//
// Thread: the caller's.
// Throws: the JSON and JUnit writers throw qel_failure (file) when the file cannot be written.
#pragma once

#include "check/reports/check_result.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct qel_check_run {
    std::string plugin_path;
    int strictness = 5;
    std::uint64_t seed = 0;     // of the run's first repetition
    std::vector<int> modules;   // the module classes checked
    std::vector<qel_check_result> results;
    double seconds = 0.0;

    int count(qel_check_verdict verdict) const;
};

// One row a check (name, verdict, why), the details of warnings and failures under their row
// (of every check with `all_details`), and a line of totals.
void qel_write_check_table(std::ostream& out, const qel_check_run& run, bool all_details);
// Written under a temporary name and renamed when whole; throws qel_failure
// when the file cannot be written. Texts are written as UTF-8 whatever bytes a plug-in handed
// over: a byte that is not UTF-8 becomes U+FFFD, and in the XML a character XML 1.0 cannot
// hold (a control character but tab and line breaks, U+FFFE, U+FFFF) becomes '?'.
// Without `overwrite`, a file already at `path` is refused (-y allows it).
void qel_write_check_json(const std::string& path, const qel_check_run& run, bool overwrite = true);
// One suite a group. JUnit knows no warning, so a warned test is a passing test case whose
// warnings (its message, then each later one) are each a `warning` property and a line of
// its <system-err>, "warning: ..."; the run and each suite count them in an attribute
// `warnings` and the suite in a `warnings` property. Details are the test case's <system-out>.
void qel_write_check_junit(const std::string& path, const qel_check_run& run, bool overwrite = true);
