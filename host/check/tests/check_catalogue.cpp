// SPDX-License-Identifier: MIT
#include "check/tests/check_catalogue.h"

// Joins the groups' lists of tests into one catalogue and derives a test's group from its name.
std::string qel_check_test::group() const
{
    const std::string full(name);
    // "frames.at_defaults" gives "frames"; without a dot, find returns npos and the whole name is
    // the group.
    return full.substr(0, full.find('.'));
}

const std::vector<qel_check_test>& qel_check_catalogue()
{
    static const std::vector<qel_check_test> all = [] {
        std::vector<qel_check_test> tests;
        for (auto group : {qel_library_checks, qel_declaration_checks, qel_preparation_checks, qel_frame_checks,
                           qel_children_checks, qel_sequence_checks, qel_hostile_host_checks, qel_resource_checks})
            for (const qel_check_test& test : group())
                tests.push_back(test);
        return tests;
    }();
    return all;
}
