// SPDX-License-Identifier: MIT
#include "allocation_probe.h"

#include <cstdlib>
#include <new>

namespace {

// The records live in fixed arrays because a growing container would itself call operator new from
// inside operator new.
constexpr int kept_allocations = 64;
constexpr int kept_releases = 256;

// Thread-local and trivially initialised: safe to touch from inside operator new on any thread.
thread_local bool observing = false;
thread_local int allocation_count = 0;
thread_local long live = 0;
thread_local int failing_allocation = 0;
thread_local const void* allocated_at[kept_allocations];
thread_local const void* released_at[kept_releases];
thread_local int release_count = 0;
thread_local bool failure_thrown = false;
thread_local const void* watched = nullptr;
thread_local bool watched_gone = false;

void* allocate(std::size_t size)
{
    // Counts down only on the observed thread. After fail_at(2) the first allocation lowers it to
    // 1 and succeeds, the second lowers it to 0 and throws, and 0 then leaves it disarmed. The
    // failed attempt enters neither the count nor the live total.
    if (observing && failing_allocation > 0 && --failing_allocation == 0) {
        failure_thrown = true;
        throw std::bad_alloc();
    }
    // operator new must return a non-null pointer even for zero bytes, while malloc(0) may return
    // null, so one byte is requested.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        throw std::bad_alloc();
    if (observing) {
        // Allocations past the 64th are still counted; only their addresses are dropped.
        if (allocation_count < kept_allocations)
            allocated_at[allocation_count] = block;
        ++allocation_count;
        ++live;
    }
    return block;
}

void release(void* block) noexcept
{
    if (block == nullptr)
        return;
    if (observing) {
        // A ring: release 256 (0-based) overwrites slot 0, so the newest 256 addresses remain.
        released_at[release_count % kept_releases] = block;
        ++release_count;
        if (block == watched)
            watched_gone = true;
        // Blocks allocated before start() are counted here too, so the total can fall below zero.
        --live;
    }
    std::free(block);
}

} // namespace

namespace allocation_probe {

// The address arrays keep their old contents; the zeroed counts keep readers away from them. Call
// it before fail_at() and watch(), since it clears what both set.
void start()
{
    allocation_count = 0;
    live = 0;
    failing_allocation = 0;
    release_count = 0;
    failure_thrown = false;
    watched = nullptr;
    watched_gone = false;
    observing = true;
}

// Counts and addresses stay readable until the next start(), so a test can stop first and then
// make assertions that allocate.
void stop()
{
    observing = false;
    failing_allocation = 0;
}

void fail_at(int n)
{
    failing_allocation = n;
    failure_thrown = false;
}

bool failure_delivered()
{
    return failure_thrown;
}

int allocations()
{
    return allocation_count;
}

int releases()
{
    return release_count;
}

long live_blocks()
{
    return live;
}

const void* allocation(int i)
{
    return i >= 0 && i < allocation_count && i < kept_allocations ? allocated_at[i] : nullptr;
}

bool was_released(const void* p)
{
    // Before the ring wraps only the filled slots are searched; afterwards all of them are, in any
    // order.
    const int kept = release_count < kept_releases ? release_count : kept_releases;
    for (int i = 0; i < kept; ++i)
        if (released_at[i] == p)
            return true;
    return false;
}

int release_position(const void* p)
{
    if (release_count > kept_releases)
        return -1;   // the ring has wrapped; positions are no longer known
    for (int i = 0; i < release_count; ++i)
        if (released_at[i] == p)
            return i;
    return -1;
}

void watch(const void* p)
{
    watched = p;
    watched_gone = false;
}

bool watched_released()
{
    return watched_gone;
}

} // namespace allocation_probe

// Default visibility, so that the executable exports them and every library in the process,
// a dlopen'ed plug-in included, allocates and releases through the same pair.
#define QEL_PROBE_EXPORT __attribute__((visibility("default")))

QEL_PROBE_EXPORT void* operator new(std::size_t size) { return allocate(size); }
QEL_PROBE_EXPORT void* operator new[](std::size_t size) { return allocate(size); }
QEL_PROBE_EXPORT void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // allocate() reports failure by throwing, so an armed failure reaches a nothrow caller as a
    // null pointer.
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
QEL_PROBE_EXPORT void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
QEL_PROBE_EXPORT void operator delete(void* p) noexcept { release(p); }
QEL_PROBE_EXPORT void operator delete[](void* p) noexcept { release(p); }
QEL_PROBE_EXPORT void operator delete(void* p, std::size_t) noexcept { release(p); }
QEL_PROBE_EXPORT void operator delete[](void* p, std::size_t) noexcept { release(p); }
QEL_PROBE_EXPORT void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
QEL_PROBE_EXPORT void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
