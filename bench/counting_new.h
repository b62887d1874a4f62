// SPDX-License-Identifier: MIT
// A count of the C++ heap allocations made by this program while counting is on: the bench
// binary replaces the global operator new (counting_new.cpp).
#pragma once

void start_counting_allocations();
// Stops counting and returns the allocations since the start.
long stop_counting_allocations();
