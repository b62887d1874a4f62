// A replacement global operator new/delete for the fault-injection tests: counts the blocks the
// calling thread obtains and releases, and makes the k-th allocation from now throw
// std::bad_alloc, as the runtime does when memory runs out.
//
// Linking failing_allocator.cpp into an executable replaces the operators for the whole process,
// including a plug-in loaded with dlopen (it binds to the executable's operator new). Counting
// and failing are per thread, so a GL driver's worker threads neither use up an armed failure
// nor disturb the balance a test reads.
#pragma once

#include <cstdint>

namespace failing_allocator {

// The k-th allocation (1-based) on this thread from now on throws std::bad_alloc; later ones
// succeed again. 0 disarms. Either way the record of an earlier delivery is cleared, so read
// failure_delivered() before calling this again.
void fail_at(int k);
// Whether the armed failure has been delivered (false also when nothing was armed).
bool failure_delivered();

// Blocks obtained minus blocks released on this thread since the process started. Compare two
// readings to tell whether an operation left anything behind.
std::int64_t live_blocks();
// Allocations made on this thread since the process started.
std::int64_t allocations();

} // namespace failing_allocator
