#include "test_allocator.h"

#include <cstdlib>
#include <new>

namespace {

// Plain ints with constant initialisers: thread_local access must not allocate itself.
thread_local int allocations_before_failure = -1;
thread_local std::size_t allocation_count = 0;
thread_local std::size_t release_count = 0;
thread_local const void* watched_block = nullptr;
thread_local bool watched_released = false;

void* obtain(std::size_t size)
{
    if (allocations_before_failure == 0) {
        allocations_before_failure = -1;
        throw std::bad_alloc();
    }
    if (allocations_before_failure > 0)
        --allocations_before_failure;
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        throw std::bad_alloc();
    ++allocation_count;
    return block;
}

void give_back(void* block) noexcept
{
    if (block == nullptr)
        return;
    ++release_count;
    if (block == watched_block)
        watched_released = true;
    std::free(block);
}

void* obtain_nothrow(std::size_t size) noexcept
{
    try {
        return obtain(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

// The nothrow forms too: the GL driver uses them, and every block must come from and go back
// to the same pair (a sanitizer's own nothrow form would not match the plain delete here).
void* operator new(std::size_t size) { return obtain(size); }
void* operator new[](std::size_t size) { return obtain(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return obtain_nothrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return obtain_nothrow(size); }
void operator delete(void* block, const std::nothrow_t&) noexcept { give_back(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { give_back(block); }
void operator delete(void* block) noexcept { give_back(block); }
void operator delete[](void* block) noexcept { give_back(block); }
void operator delete(void* block, std::size_t) noexcept { give_back(block); }
void operator delete[](void* block, std::size_t) noexcept { give_back(block); }

namespace test_allocator {

void fail_after(int successful) { allocations_before_failure = successful; }
void never_fail() { allocations_before_failure = -1; }
std::size_t allocations() { return allocation_count; }
std::size_t releases() { return release_count; }

void watch(const void* block)
{
    watched_block = block;
    watched_released = false;
}

bool released() { return watched_released; }

} // namespace test_allocator
