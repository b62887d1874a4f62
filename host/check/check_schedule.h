// SPDX-License-Identifier: MIT
// The order of a check run: what the plug-in offers (its module classes, learnt in a child of
// their own), then each test of the catalogue for each module class checked, in order, each in
// processes of its own (isolated_run.h), with what the tests' results do to each other: a test
// whose `needs` failed (or was skipped for such a failure) is skipped, as it would only repeat
// that failure, and the failed test names in its details the later tests it hid; with
// warnings made failures, each warning becomes its test's failure.
//
// Thread: qel-host's main thread (qel_run_isolated's rule).
// Throws: nothing of its own: what a test does is its result.
#pragma once

#include "check/tests/check_catalogue.h"
#include "check/reports/check_result.h"
#include "check/isolation/isolated_run.h"

#include <functional>
#include <string>
#include <vector>

// The module classes a plug-in offers.
struct qel_module_classes {
    int count = 0;              // 0 when the plug-in cannot be opened
    std::string why_unusable;   // then, the loader's reason

    bool usable() const { return count > 0; }
};

// Learnt in a child like any test, so that this process never loads the plug-in. A count
// reported before a fault at unloading stands: that fault is each test's to report.
qel_module_classes qel_probe_module_classes(const qel_check_settings& settings, const qel_isolation& isolation);

struct qel_check_plan {
    std::vector<int> modules;   // the module classes checked, in order
    int repeat = 1;             // runs of each test, the seed one higher each time
    bool warnings_fail = false;
    // Why the caller does not run a test at all (strictness, a choice of tests), or empty.
    std::function<std::string(const qel_check_test&)> reason_to_skip;
};

// A result for each test of `catalogue` and each module class of the plan (one for a test of
// the library), in catalogue order.
std::vector<qel_check_result> qel_run_check_plan(const std::vector<qel_check_test>& catalogue, const qel_check_plan& plan,
                                                 const qel_module_classes& classes, const qel_check_settings& settings,
                                                 qel_isolation isolation);
