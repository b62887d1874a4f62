// SPDX-License-Identifier: MIT
// qel_array and qel_text when storage cannot be obtained, and which blocks their destruction
// releases; runs on the allocation probe of tests/support, which replaces the allocator.
#include "qel_array.h"
#include "qel_text.h"
#include "allocation_probe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <string>

namespace {

// Holds the fields of an array that a failed growth may not alter. The storage address is kept as
// a plain pointer so that one snapshot type serves every element type; it says nothing about the
// contents, which the tests compare separately.
struct array_state {
    std::uint32_t allocated;
    std::uint32_t used;
    const void* storage;
};

template <typename T>
array_state state_of(const qel_array<T>& a)
{
    return {a.allocated, a.used, a.storage};
}

// Uses EXPECT rather than ASSERT, so one failed growth reports each of the three fields it
// disturbed, with `what` naming the case.
template <typename T>
void expect_unchanged(const qel_array<T>& a, const array_state& before, const char* what)
{
    EXPECT_EQ(a.allocated, before.allocated) << what << ": failed growth changed allocated";
    EXPECT_EQ(a.used, before.used) << what << ": failed growth changed used";
    EXPECT_EQ(a.storage, before.storage) << what << ": failed growth changed storage";
}

// Observes the test's thread, and leaves the allocator failing no more, whatever a test did.
class ArrayAllocation : public ::testing::Test {
protected:
    void SetUp() override { allocation_probe::start(); }
    // TearDown also runs when an ASSERT ends a test early, so a failure still armed does not reach
    // the next test.
    void TearDown() override { allocation_probe::stop(); }
};

TEST_F(ArrayAllocation, FailedFirstGrowthLeavesAnEmptyUsableArray)
{
    qel_array<char> a;
    // The count given to fail_at starts here: 1 refuses the next request, which is the block for
    // the first push. The refusal happens once, since the push of 'y' below has to succeed without
    // any reset.
    allocation_probe::fail_at(1);
    EXPECT_THROW(a.push('x'), std::bad_alloc);
    expect_unchanged(a, {0, 0, nullptr}, "empty array");
    EXPECT_EQ(a.push('y'), 1u) << "the array must stay usable after a failed growth";
    EXPECT_EQ(a.storage[0], 'y');
}

TEST_F(ArrayAllocation, FailedGrowthOfAFullArrayKeepsBlockAndContents)
{
    qel_array<int> a;
    // 100 pushes fill the first block exactly, so the next push cannot avoid asking for a new one.
    for (int k = 0; k < 100; ++k)
        a.push(k);
    const array_state before = state_of(a);

    allocation_probe::fail_at(1);
    EXPECT_THROW(a.push(100), std::bad_alloc);

    expect_unchanged(a, before, "full array");
    for (int k = 0; k < 100; ++k)
        ASSERT_EQ(a.storage[k], k) << "element " << k << " changed by a failed growth";
    EXPECT_EQ(a.push(100), 101u) << "the array must grow normally afterwards";
    // The retried push grows at index 100, to 100 + 100 elements.
    EXPECT_EQ(a.allocated, 200u);
    EXPECT_EQ(a.storage[100], 100);
}

TEST_F(ArrayAllocation, FailedSubscriptFarAheadKeepsUsed)
{
    qel_array<int> a;
    a.push(1);
    const array_state before = state_of(a);
    allocation_probe::fail_at(1);
    // Index 250 lies outside the block of 100, so the subscript has to ask for 350 elements.
    // Raising used to 251 before that request succeeded would leave the array counting elements it
    // has no room for.
    EXPECT_THROW(a[250], std::bad_alloc);
    expect_unchanged(a, before, "subscript 250");
}

// The new block of texts is obtained, then copying a text needs a block of its own, which fails.
TEST_F(ArrayAllocation, FailedCopyOfATextDuringGrowthKeepsTheOldBlock)
{
    qel_array<qel_text> a;
    a[0] = "first";
    // Index 99 is the last slot of the block obtained for index 0, so used becomes 100 without
    // growth and a[100] is the first subscript that needs a new block.
    a[99] = "last";
    const array_state before = state_of(a);
    // The snapshot covers only the outer block. This address shows whether text 0 still owns the
    // same characters, which it would not if growth moved them out of the old block before
    // failing.
    const char* first_chars = a.storage[0].chars.storage;

    allocation_probe::fail_at(2);
    EXPECT_THROW(a[100], std::bad_alloc);

    expect_unchanged(a, before, "array of texts");
    EXPECT_EQ(a.storage[0].chars.storage, first_chars) << "text 0 lost its block";
    // The string is built from the used count, so the check does not depend on a terminator after
    // the characters.
    EXPECT_EQ(std::string(a.storage[0].chars.storage, a.storage[0].chars.used), "first");
    EXPECT_EQ(std::string(a.storage[99].chars.storage, a.storage[99].chars.used), "last");
}

// Growth at the top of the 32-bit index range cannot count index + increment elements; it must
// fail like any allocation instead of obtaining a short block and writing past it.
TEST_F(ArrayAllocation, IndexWhoseGrowthOverflowsFailsWithoutChange)
{
    qel_array<char> a;
    a.push('a');
    const array_state before = state_of(a);
    // In 32 bits, 4294967295 + 100 wraps to 99, which would obtain 99 elements for an index far
    // beyond them. No failure is armed here, so the exception has to come from the growth itself.
    EXPECT_THROW(a[std::numeric_limits<std::uint32_t>::max()], std::bad_alloc);
    expect_unchanged(a, before, "index 2^32 - 1");
    EXPECT_EQ(a.storage[0], 'a');
}

TEST_F(ArrayAllocation, ArrayThatFailedToGrowIsDestroyedWithoutLeak)
{
    // Both counters are compared as differences from this point, so blocks handled earlier by the
    // test framework or the fixture do not matter.
    const int released_before = allocation_probe::releases();
    const int obtained_before = allocation_probe::allocations();
    {
        qel_array<qel_text> a;
        a[3] = "abc";
        // Growth at index 3 obtains 3 + 100 elements, which makes 103 the first index past the
        // block. If this did not hold, the subscript below would not grow and the armed failure
        // would not be met there.
        ASSERT_EQ(a.allocated, 103u);
        allocation_probe::fail_at(1);
        EXPECT_THROW(a[103], std::bad_alloc);
    }
    EXPECT_EQ(allocation_probe::allocations() - obtained_before, allocation_probe::releases() - released_before)
        << "every block obtained must be released once the array is gone";
}

TEST_F(ArrayAllocation, FailedStringAssignmentLeavesAnEmptyText)
{
    // The text starts with characters of its own, so there is an old block for the assignment to
    // release before its first push is refused.
    qel_text t("old");
    allocation_probe::fail_at(1);
    EXPECT_THROW(t = "new", std::bad_alloc);
    EXPECT_EQ(t.chars.storage, nullptr) << "assignment releases the old block before it pushes";
    EXPECT_EQ(t.chars.allocated, 0u);
    EXPECT_EQ(t.chars.used, 0u);
    t = "again";
    EXPECT_EQ(t.length(), 5u);
}

// Every text of the block, used or not, owns its characters until the block goes.
TEST_F(ArrayAllocation, DestroyingAnArrayOfTextsReleasesEveryTextOfItsBlock)
{
    const int released_before = allocation_probe::releases();
    const int obtained_before = allocation_probe::allocations();
    {
        qel_array<qel_text> a;
        a[0] = "used";
        // Writing through storage bypasses the subscript, so used stays 1; a[50] would have raised
        // it to 51. This relies on the whole block having been constructed when it was obtained.
        a.storage[50] = "beyond used";
        a.storage[99] = "last of the block";
        ASSERT_EQ(a.used, 1u);
    }
    const int obtained = allocation_probe::allocations() - obtained_before;
    EXPECT_EQ(obtained, 4u) << "one block of texts and three character blocks";
    EXPECT_EQ(allocation_probe::releases() - released_before, obtained)
        << "destroying the array must release the characters of every text of its block";
}

TEST_F(ArrayAllocation, DestroyingAnArrayOfPointersReleasesOnlyItsStorage)
{
    // The pointees are allocated before the counter is read and deleted after the last check, so
    // the single release counted between is the pointer block, which holds both pushes.
    int* pointees[2] = {new int(1), new int(2)};
    allocation_probe::watch(pointees[0]);
    const int released_before = allocation_probe::releases();
    {
        qel_array<int*> a;
        a.push(pointees[0]);
        a.push(pointees[1]);
    }
    EXPECT_EQ(allocation_probe::releases() - released_before, 1u) << "only the pointer block may be released";
    EXPECT_FALSE(allocation_probe::watched_released()) << "a pointee was released with the array";
    // Reading 1 + 2 through the pointers after the array is gone confirms the values survived. The
    // test still owns both integers and must delete them itself.
    EXPECT_EQ(*pointees[0] + *pointees[1], 3);
    delete pointees[0];
    delete pointees[1];
}

} // namespace
