// SPDX-License-Identifier: MIT
// qel_array: the fixed-margin growth rule, subscript bookkeeping, clear, and what a block does
// to its elements (constructed when obtained, copied one by one, destroyed last first).
#include "qel_array.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Growth at index 0 obtains 0 + 100 elements, so the block tests also use this as the length of a
// fresh block.
constexpr std::uint32_t default_increment = 100;

TEST(QelArray, NewArrayHasNoStorageAndTheDefaultIncrement)
{
    qel_array<char> a;
    EXPECT_EQ(a.allocated, 0u);
    EXPECT_EQ(a.used, 0u);
    EXPECT_EQ(a.storage, nullptr);
    EXPECT_EQ(a.increment, 100);
    EXPECT_EQ(a.spare_value, 0);
    EXPECT_EQ(a.used_count(), 0u);
}

// Each case fills `used_before` elements by push, then takes the subscript at `index`.
// Expected counts follow from the rule by hand: growth at index i obtains i + 100 elements.
struct subscript_case {
    // `what` labels each failure message, since all cases run inside one test.
    const char* what;
    std::uint32_t used_before;
    std::uint32_t index;
    std::uint32_t allocated_after;
    std::uint32_t used_after;
};

// The margin is added to the index, not to the old block size: with 20 elements in a block of 100,
// index 150 obtains 150 + 100 = 250 and raises used to 151. Indices 99 and 100 test the two sides
// of the block's end, and index 10 shows that a subscript below used does not lower it.
const subscript_case subscript_cases[] = {
    {"first index of an empty array", 0, 0, 100, 1},
    {"index 250 of an empty array", 0, 250, 350, 251},
    {"index below used", 20, 10, 100, 20},
    {"last index of a full block", 100, 99, 100, 100},
    {"first index past a full block", 100, 100, 200, 101},
    {"index far past used, inside no block", 20, 150, 250, 151},
};

TEST(QelArray, SubscriptGrowsToIndexPlusIncrementAndCountsUpToIndex)
{
    for (const auto& c : subscript_cases) {
        qel_array<int> a;
        for (std::uint32_t k = 0; k < c.used_before; ++k)
            a.push(int(k));
        const std::uint32_t allocated_before = a.allocated;
        const int* storage_before = a.storage;

        // The subscript is taken once and its reference kept, because the call itself can change
        // the array. Comparing it with the storage address read afterwards catches a reference
        // into the old block.
        int& element = a[c.index];

        EXPECT_EQ(a.allocated, c.allocated_after) << c.what;
        EXPECT_EQ(a.used, c.used_after) << c.what;
        EXPECT_EQ(&element, a.storage + c.index) << c.what << ": subscript must return element i of storage";
        // Addresses are compared only when no growth was expected, as a new block normally lies
        // elsewhere.
        if (c.allocated_after == allocated_before) {
            EXPECT_EQ(a.storage, storage_before) << c.what << ": no growth must keep the block";
        }
        // Only the pushed elements are checked; the test gives no value to those skipped between
        // used_before and the index.
        for (std::uint32_t k = 0; k < c.used_before; ++k)
            ASSERT_EQ(a.storage[k], int(k)) << c.what << ": element " << k << " lost its value";
    }
}

TEST(QelArray, PushGrowsByTheFixedMarginNeverByAFactor)
{
    qel_array<int> a;
    EXPECT_EQ(a.push(0), 1u) << "first push must return the new used count 1";
    EXPECT_EQ(a.allocated, 100u);
    for (int k = 1; k < 100; ++k)
        a.push(k);
    EXPECT_EQ(a.allocated, 100u) << "100 pushes must still fit the first block";
    EXPECT_EQ(a.push(100), 101u);
    EXPECT_EQ(a.allocated, 200u) << "101st push must grow to 200";
    for (int k = 101; k < 200; ++k)
        a.push(k);
    // Doubling would also take 100 to 200, so the second growth alone cannot tell the two rules
    // apart. The third can.
    EXPECT_EQ(a.push(200), 201u);
    EXPECT_EQ(a.allocated, 300u) << "201st push must grow to 300 (a factor would give 400)";
    for (std::uint32_t k = 0; k < a.used; ++k)
        ASSERT_EQ(a.storage[k], int(k)) << "growth must keep element " << k << " in order";
}

TEST(QelArray, GrowthUsesTheArraysOwnIncrement)
{
    qel_array<int> a;
    a.increment = 10;
    a.push(1);
    EXPECT_EQ(a.allocated, 10u);
    // These ten pushes follow one already made, so the last of them is the 11th and lands on index
    // 10, just past the block of 10.
    for (int k = 0; k < 10; ++k)
        a.push(k);
    EXPECT_EQ(a.allocated, 20u) << "11th push grows at index 10 to 10 + 10";
    for (int k = 0; k < 10; ++k)
        a.push(k);
    EXPECT_EQ(a.allocated, 30u) << "21st push grows at index 20 to 20 + 10";
    EXPECT_EQ(a.increment, 10) << "no operation changes increment";
}

TEST(QelArray, ClearReleasesTheBlockAndKeepsIncrementAndSpareValue)
{
    qel_array<int> a;
    a.increment = 7;
    a.spare_value = 5;
    a.push(1);
    a.push(2);
    a.clear();
    EXPECT_EQ(a.storage, nullptr);
    EXPECT_EQ(a.allocated, 0u);
    EXPECT_EQ(a.used, 0u);
    EXPECT_EQ(a.increment, 7);
    EXPECT_EQ(a.spare_value, 5);
    EXPECT_EQ(a.push(3), 1u) << "a cleared array must be usable again";
    // The next growth starts from index 0 with the increment kept from before the clear: 0 + 7.
    EXPECT_EQ(a.allocated, 7u);
}

TEST(QelArray, SpareValueIsNeverTouched)
{
    qel_array<int> a;
    a.spare_value = -42;
    // Obtains 350 elements and sets used to 251, so spare_value is tested across a growth, a push
    // that fits in the block and a clear.
    a[250] = 1;
    a.push(2);
    a.clear();
    EXPECT_EQ(a.spare_value, -42);
}

// An element type that logs what happens to each instance, by address.
enum class event_kind { construct, copy_construct, assign, destroy };

// `at` serves only as an address to compare and must not be followed, because the instance may
// already be destroyed. `value` is what the instance held when the event was logged.
struct event {
    event_kind kind;
    const void* at;
    int value;
};

// Shared by all tests here and added to by every probe. A test must clear it just before the step
// it measures, or events from earlier blocks, possibly at reused addresses, would be counted too.
std::vector<event> probe_log;

// Copying and assigning are logged as different events, so a test can tell how growth transfers
// elements. The optional `destroyed` flag travels with the value in both, so destroying a copy
// sets the same flag as destroying the original.
struct probe {
    int value = 0;
    bool* destroyed = nullptr;

    probe() { probe_log.push_back({event_kind::construct, this, value}); }
    probe(const probe& other) : value(other.value), destroyed(other.destroyed)
    {
        probe_log.push_back({event_kind::copy_construct, this, value});
    }
    probe& operator=(const probe& other)
    {
        value = other.value;
        destroyed = other.destroyed;
        probe_log.push_back({event_kind::assign, this, value});
        return *this;
    }
    ~probe()
    {
        probe_log.push_back({event_kind::destroy, this, value});
        if (destroyed != nullptr)
            *destroyed = true;
    }
};

// A block's address, kept as a number: the block may be gone by the time its events are read.
std::uintptr_t address_of(const probe* block)
{
    return reinterpret_cast<std::uintptr_t>(block);
}

// The events of `kind` on elements of the block of `count` elements at `first`, as indices.
std::vector<std::ptrdiff_t> indices_of(event_kind kind, std::uintptr_t first, std::uint32_t count)
{
    std::vector<std::ptrdiff_t> found;
    for (const event& e : probe_log) {
        const auto at = reinterpret_cast<std::uintptr_t>(e.at);
        // Keeps events whose address lies in the half-open range of the block; an event two
        // elements after `first` gives index 2. Matches stay in log order, so comparing the result
        // with ascending or descending checks the sequence as well as the set.
        if (e.kind == kind && at >= first && at < first + count * sizeof(probe))
            found.push_back(std::ptrdiff_t((at - first) / sizeof(probe)));
    }
    return found;
}

std::vector<std::ptrdiff_t> ascending(std::uint32_t count)
{
    std::vector<std::ptrdiff_t> v;
    for (std::uint32_t k = 0; k < count; ++k)
        v.push_back(k);
    return v;
}

std::vector<std::ptrdiff_t> descending(std::uint32_t count)
{
    std::vector<std::ptrdiff_t> v;
    // The test compares k before decrementing it, so the unsigned counter stops at zero without
    // another pass: a count of 3 gives 2, 1, 0, and a count of 0 gives nothing.
    for (std::uint32_t k = count; k-- > 0;)
        v.push_back(k);
    return v;
}

TEST(QelArrayBlock, ObtainingConstructsEveryElementAndReleasingDestroysEveryOneLastFirst)
{
    probe_log.clear();
    // Declared outside the inner scope because the destroy events are looked up after the array
    // has gone.
    std::uintptr_t block = 0;
    {
        qel_array<probe> a;
        a[0].value = 1;
        block = address_of(a.storage);
        EXPECT_EQ(indices_of(event_kind::construct, block, default_increment).size(), default_increment)
            << "all 100 elements of a new block must be constructed, not only the used one";
        // Drops the construction events, so the check after the scope sees what the array's
        // destruction logged.
        probe_log.clear();
    }
    EXPECT_EQ(indices_of(event_kind::destroy, block, default_increment), descending(default_increment))
        << "destroying the array must destroy all 100 elements of its block, last first";
}

TEST(QelArrayBlock, GrowthCopiesTheUsedElementsOneByOneByAssignment)
{
    qel_array<probe> a;
    for (int k = 0; k < 3; ++k)
        a[k].value = 10 + k;
    // Both block addresses are needed to sort the events, and the old one has to be read before
    // growth releases it.
    const std::uintptr_t old_block = address_of(a.storage);
    probe_log.clear();

    // Index 100 forces a block of 200 while used is still 3, so three assignments are expected,
    // not the 101 that used becomes afterwards. Setting the member directly logs no assignment of
    // its own.
    a[100].value = 99;

    const std::uintptr_t new_block = address_of(a.storage);
    // Equal addresses would mix the events of the two blocks and make the checks below
    // meaningless, so the test stops here.
    ASSERT_NE(new_block, old_block);
    EXPECT_EQ(indices_of(event_kind::construct, new_block, 200).size(), 200u)
        << "the new block of 200 must construct every element";
    EXPECT_EQ(indices_of(event_kind::assign, new_block, 200), ascending(3))
        << "exactly the 3 used elements must be copied by assignment, in index order";
    EXPECT_TRUE(indices_of(event_kind::copy_construct, new_block, 200).empty())
        << "growth must assign into constructed elements, not copy-construct";
    EXPECT_EQ(indices_of(event_kind::destroy, old_block, 100), descending(100))
        << "the old block must destroy all 100 elements, last first";
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(a.storage[k].value, 10 + k) << "element " << k << " lost its value in growth";
}

TEST(QelArrayBlock, ClearDestroysEveryElementOfTheBlock)
{
    qel_array<probe> a;
    a[5].value = 1;
    const std::uintptr_t block = address_of(a.storage);
    probe_log.clear();
    a.clear();
    // The subscript at 5 obtained 5 + 100 elements, and clear has to destroy all of them although
    // used is only 6.
    EXPECT_EQ(indices_of(event_kind::destroy, block, 105), descending(105));
}

TEST(QelArrayOfPointers, DestroyingOrClearingLeavesThePointeesAlive)
{
    bool destroyed[3] = {false, false, false};
    // Declared after the flags, so the probes are destroyed first and the flags they point to are
    // still alive.
    probe pointees[3];
    for (int k = 0; k < 3; ++k)
        pointees[k].destroyed = &destroyed[k];
    {
        qel_array<probe*> a;
        for (auto& p : pointees)
            a.push(&p);
        // Clearing and then filling again lets one test cover both ways of letting go of the
        // pointers: clear here, and destruction at the end of the scope.
        a.clear();
        for (auto& p : pointees)
            a.push(&p);
        EXPECT_EQ(a[2], &pointees[2]);
    }
    for (int k = 0; k < 3; ++k)
        EXPECT_FALSE(destroyed[k]) << "the array destroyed pointee " << k;
    // Detaches the flags once they have been checked, so the probes' own destruction at the end of
    // the test writes to none of them.
    for (auto& p : pointees)
        p.destroyed = nullptr;
}

} // namespace
