// SPDX-License-Identifier: MIT
// Drives an operation through every allocation failure it can meet: the k-th allocation fails
// for k = 1, 2, ... until the operation gets through. Each trial must build what it needs, run
// the operation armed, check what the failure left and destroy everything again; the driver
// checks that the failure arrived as std::bad_alloc and that no block outlived the trial.
#pragma once

#include "allocation_probe.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <typeinfo>

// Far more allocations than any operation under test needs; reaching it means a runaway.
inline constexpr int most_allocations_tried = 5000;

// Runs `operation` with the k-th allocation failing. True when the failure came out of it as
// std::bad_alloc (anything else is a test failure), false when the operation succeeded
// without meeting the failure.
template <typename Operation>
bool fails_with_bad_alloc(int k, const std::string& what, Operation&& operation)
{
    allocation_probe::fail_at(k);
    try {
        operation();
    } catch (const std::bad_alloc& error) {
        // Read before disarming, which forgets the delivery; and disarm before any expectation,
        // whose message allocates.
        const bool delivered = allocation_probe::failure_delivered();
        allocation_probe::fail_at(0);
        EXPECT_TRUE(typeid(error) == typeid(std::bad_alloc))
            << what << ": allocation " << k << " failed but " << typeid(error).name()
            << " came out instead of std::bad_alloc itself";
        EXPECT_TRUE(delivered) << what << ": std::bad_alloc came out before allocation " << k << " was made";
        return true;
    } catch (...) {
        allocation_probe::fail_at(0);
        ADD_FAILURE() << what << ": allocation " << k << " failed and something other than std::bad_alloc came out";
        return true;
    }
    const bool swallowed = allocation_probe::failure_delivered();
    allocation_probe::fail_at(0);
    EXPECT_FALSE(swallowed) << what << ": allocation " << k << " failed but the operation returned as if it had succeeded";
    return false;
}

// Calls trial(k) for k = 1, 2, ... until it reports success (trial returns false) and gives
// the number of allocations the operation made on its way to success.
template <typename Trial>
int fail_each_allocation(const std::string& what, Trial&& trial)
{
    for (int k = 1; k <= most_allocations_tried; ++k) {
        const auto live_before = allocation_probe::live_blocks();
        const bool failed = trial(k);
        const auto left_behind = allocation_probe::live_blocks() - live_before;
        // A failed expectation keeps its message for the report, so blocks are only counted in
        // a trial that met none.
        if (!::testing::Test::HasFailure()) {
            EXPECT_EQ(left_behind, 0) << what << ": " << left_behind << " blocks outlived the trial in which allocation "
                                      << k << (failed ? " failed" : " was never reached");
        }
        if (!failed || ::testing::Test::HasFailure())
            return k - 1;
    }
    ADD_FAILURE() << what << ": still failing after " << most_allocations_tried << " allocations";
    return most_allocations_tried;
}
