// SPDX-License-Identifier: MIT
// Counting the heap allocations a loaded plug-in makes itself, and nobody else's.
//
// attach() rewrites the plug-in's own references to the allocator in its global offset table:
// operator new and new[] (plain, nothrow and aligned), malloc, calloc, realloc,
// aligned_alloc, posix_memalign, memalign, strdup and strndup, and the matching releases
// (operator delete and delete[] in every form, free). Each goes to a counter that passes the
// call on to the function the plug-in was bound to. The rest of the process (the host, the C++
// library, the GL driver) keeps calling the allocator directly, so nothing else is slowed or
// counted, and no replacement operator new is needed in the host, where it would sit under
// every command.
//
// What is not seen: allocations that code outside the plug-in makes on its behalf (a
// std::string grown inside the C++ library, a GL object inside the driver) and those of
// libraries the plug-in loads itself. Memory growth through those shows in resident memory.
//
// Counting is off until start(). x86-64 and AArch64 only; elsewhere attach() says so and
// changes nothing. The patched pages of the offset table are left writable: this is for a
// process that only checks the plug-in.
//
// Thread: attach() once, before the plug-in's code runs on other threads; the counters are
//   atomic and count every thread.
// Throws: nothing: attach() reports what fails through its result.
// Order: attach(), then start() and stop() around what is counted; the plug-in stays loaded as
//   long as its references point here.
#pragma once

#include <string>

namespace qel_plugin_allocations {

// Redirects the references of the loaded object that holds `address_in_plugin` (any
// function or object of it, e.g. an entry point). Returns how many references were
// redirected, or -1 with the reason in `error`.
int attach(const void* address_in_plugin, std::string& error);

// Counting on (counts reset) and off.
void start();
void stop();

// Since start(): blocks obtained, blocks given back, and bytes asked for.
long allocations();
long releases();
long long bytes_requested();

} // namespace qel_plugin_allocations
