// A replaceable global allocator for test binaries: counts what the calling thread obtains and
// releases, fails one chosen allocation on demand, and tells whether one watched block has been
// released. Linking test_allocator.cpp into a binary replaces operator new and delete for the
// whole process, including a plug-in it loads with dlopen.
//
// Everything is per thread: a GL driver's worker threads allocate too, and must neither consume
// an armed failure nor disturb the counts a test reads.
#pragma once

#include <cstddef>

namespace test_allocator {

// The allocation after `successful` more allocations on this thread throws std::bad_alloc;
// later ones succeed again.
void fail_after(int successful);
void never_fail();

// Blocks obtained, and released, on this thread since the process started.
std::size_t allocations();
std::size_t releases();

// Watches one block: released() turns true once operator delete is called on it.
void watch(const void* block);
bool released();

} // namespace test_allocator
