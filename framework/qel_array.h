// SPDX-License-Identifier: MIT
// qel_array: the framework's growable array, shared with the host byte for byte.
//
// Layout (x86-64): allocated u32 @0, used u32 @4, storage T* @8, increment i32 @16,
// spare_value i32 @20; 24 bytes.
//
// Growth is by a fixed margin: a subscript at index i >= allocated obtains a block of
// i + increment elements, copies the elements in use one by one and releases the old block.
// Blocks are obtained with new T[n] and released with delete[], so for class elements
// (texts) every element of the block is constructed when it is obtained and every one is
// destroyed, last first, when it is released; char and pointer elements stay uninitialised.
//
// Failure: only obtaining a block can fail (std::bad_alloc). The new block is obtained and
// filled before any field changes, so a failed growth leaves the array exactly as it was.
// The array owns its storage block and nothing else: objects that pointer elements point
// to are never created or destroyed here.
#pragma once

#include <cstdint>
#include <limits>
#include <new>

template <typename T>
class qel_array {
public:
    std::uint32_t allocated = 0;
    std::uint32_t used = 0;
    T* storage = nullptr;
    std::int32_t increment = 100;
    std::int32_t spare_value = 0;

    qel_array() = default;
    ~qel_array() { delete[] storage; }

    // Copying would share the block; texts copy through their own assignment instead.
    qel_array(const qel_array&) = delete;
    qel_array& operator=(const qel_array&) = delete;

    // Grows as needed and counts every index up to i as in use; never rejects an index.
    T& operator[](std::uint32_t i)
    {
        if (i >= allocated)
            grow_to_hold(i);
        if (i >= used)
            used = i + 1;
        return storage[i];
    }

    // By value: an element of this very array stays readable across the growth it causes.
    std::uint32_t push(T value)
    {
        (*this)[used] = value;
        return used;
    }

    std::uint32_t used_count() const { return used; }

    void clear()
    {
        delete[] storage;
        storage = nullptr;
        used = 0;
        allocated = 0;
    }

private:
    void grow_to_hold(std::uint32_t i)
    {
        const std::uint64_t wanted = std::uint64_t(i) + std::uint64_t(std::int64_t(increment));
        // A count that the 32-bit field cannot hold could never be obtained anyway.
        if (wanted > std::numeric_limits<std::uint32_t>::max() || wanted <= i)
            throw std::bad_alloc();
        const auto n = std::uint32_t(wanted);
        T* block = new T[n];
        try {
            for (std::uint32_t k = 0; k < used; ++k)
                block[k] = storage[k];
        } catch (...) {
            delete[] block;
            throw;
        }
        delete[] storage;
        storage = block;
        allocated = n;
    }
};
