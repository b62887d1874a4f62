// SPDX-License-Identifier: MIT
// A replacement global operator new/delete that lets a test see the allocations made on its
// own thread: how many, in which order, which were released, and a chosen one that fails.
//
// Linking allocation_probe.cpp into a test executable replaces the operators for the whole
// process (the plug-in a test loads binds to them as well). Only the thread that called
// start() is observed, and only until stop(); other threads and other times pass straight
// through to malloc and free.
#pragma once

#include <cstddef>

namespace allocation_probe {

// Observe this thread from now on, with fresh counts and no failure armed.
void start();
void stop();

// The n-th allocation (1-based) after this call throws std::bad_alloc instead; later ones
// succeed again. 0 disarms. Either way the record of an earlier delivery is cleared.
void fail_at(int n);
// Whether the armed failure has been thrown (false also when nothing was armed).
bool failure_delivered();

// Allocations, releases, and allocations minus releases since start().
int allocations();
int releases();
long live_blocks();
// The address returned by allocation i (0-based) since start(); the first 64 are kept.
const void* allocation(int i);
// Whether the block at p was released since start() (the last 256 releases are kept).
bool was_released(const void* p);
// The position of the block at p in the order of releases since start(), or -1.
int release_position(const void* p);
// Watches one block however many others are released: watched_released() turns true once it
// is released. start() forgets the watch.
void watch(const void* p);
bool watched_released();
// Watches one block however many others are released: watched_released() turns true once it
// is released. start() forgets the watch.
void watch(const void* p);
bool watched_released();

} // namespace allocation_probe
