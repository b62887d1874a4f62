/*
 * Counts heap blocks per thread and can make one chosen allocation fail. The replaced operators
 * all funnel into obtain or give_back, which share thread-local values that the failing_allocator
 * functions set and read. A block released on another thread raises that thread's count, so a
 * balance holds only for work that obtains and releases on one thread.
 */
#include "failing_allocator.h"

#include <cstdlib>
#include <new>

namespace {

// Plain values with constant initialisers: reaching them must not allocate.
thread_local int allocations_until_failure = 0;   // 0: nothing armed
thread_local bool delivered = false;
thread_local std::int64_t obtained = 0;
thread_local std::int64_t released = 0;

void* obtain(std::size_t size)
{
    // After fail_at(3) the counter goes 2, 1, 0 and the third call throws; it then rests at 0, so
    // later calls pass. A failed call never reaches obtained.
    if (allocations_until_failure > 0 && --allocations_until_failure == 0) {
        delivered = true;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would be taken for exhausted memory below.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        throw std::bad_alloc();
    ++obtained;
    return block;
}

void* obtain_nothrow(std::size_t size) noexcept
{
    try {
        return obtain(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void give_back(void* block) noexcept
{
    // Deleting null is legal and releases nothing; counting it would upset live_blocks().
    if (block == nullptr)
        return;
    ++released;
    std::free(block);
}

} // namespace

void* operator new(std::size_t size) { return obtain(size); }
void* operator new[](std::size_t size) { return obtain(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return obtain_nothrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return obtain_nothrow(size); }
void operator delete(void* block) noexcept { give_back(block); }
void operator delete[](void* block) noexcept { give_back(block); }
void operator delete(void* block, std::size_t) noexcept { give_back(block); }
void operator delete[](void* block, std::size_t) noexcept { give_back(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { give_back(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { give_back(block); }

namespace failing_allocator {

void fail_at(int k)
{
    allocations_until_failure = k;
    delivered = false;
}

bool failure_delivered() { return delivered; }
std::int64_t live_blocks() { return obtained - released; }
std::int64_t allocations() { return obtained; }

} // namespace failing_allocator
