// SPDX-License-Identifier: MIT
// qel_text: assignment from strings and from texts, the trailing-zero rule of length, and the
// block each assignment leaves behind.
#include "qel_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// A text holding exactly these bytes, built by push so that zeros can be stored.
void fill(qel_text& t, const std::vector<char>& bytes)
{
    // This appends to what the text already holds, so the result is exact only for a text that
    // starts empty.
    for (char c : bytes)
        t.push(c);
}

// Reads used rather than length(), so a stored trailing zero stays visible to the comparisons. An
// empty text gives an empty vector even when its storage is null.
std::vector<char> stored(const qel_text& t)
{
    return std::vector<char>(t.chars.storage, t.chars.storage + t.chars.used);
}

struct length_case {
    const char* what;
    std::vector<char> bytes;
    std::uint32_t length;
};

// The rows separate the rule from similar ones. Two trailing zeros out of four bytes give 3, not
// 2, so zeros are not stripped repeatedly, and a zero in the middle does not end the text as it
// would for strlen.
const length_case length_cases[] = {
    {"empty text", {}, 0},
    {"a, b, c", {'a', 'b', 'c'}, 3},
    {"a, b, zero", {'a', 'b', '\0'}, 2},
    {"a, b, zero, zero", {'a', 'b', '\0', '\0'}, 3},
    {"a single zero", {'\0'}, 0},
    {"zero inside, not last", {'a', '\0', 'b'}, 3},
};

TEST(QelText, LengthDiscountsExactlyOneTrailingZero)
{
    for (const auto& c : length_cases) {
        qel_text t;
        fill(t, c.bytes);
        EXPECT_EQ(t.length(), c.length) << c.what;
        EXPECT_EQ(t.chars.used, c.bytes.size()) << c.what << ": length must not change used";
    }
}

TEST(QelText, AssigningAStringStoresItsCharactersWithoutTheZero)
{
    qel_text t;
    qel_text& result = (t = "abc");
    EXPECT_EQ(&result, &t) << "assignment must return the text itself";
    EXPECT_EQ(t.chars.used, 3u);
    // Three characters still take a whole block of one hundred, the text's default increment.
    EXPECT_EQ(t.chars.allocated, 100u);
    EXPECT_EQ(stored(t), (std::vector<char>{'a', 'b', 'c'})) << "no terminating zero may be stored";
    EXPECT_EQ(t.length(), 3u);
}

TEST(QelText, CharactersAreStoredByteForByte)
{
    qel_text t;
    t = "\xff\x80\x7f";
    ASSERT_EQ(t.chars.used, 3u);
    // On x86-64 plain char is normally signed, so 0xff would be widened from -1 and not equal
    // 0xffu; the cast compares the byte itself.
    EXPECT_EQ(static_cast<unsigned char>(t[0]), 0xffu);
    EXPECT_EQ(static_cast<unsigned char>(t[1]), 0x80u);
    EXPECT_EQ(static_cast<unsigned char>(t[2]), 0x7fu);
}

TEST(QelText, ConstructingFromAStringAssignsIt)
{
    const qel_text t("renders");
    EXPECT_EQ(t.chars.used, 7u);
    EXPECT_EQ(t.chars.allocated, 100u);
    // The length is passed explicitly because the stored characters have no terminating zero to
    // stop at.
    EXPECT_EQ(std::string(t.chars.storage, t.chars.used), "renders");
}

TEST(QelText, AssigningTheEmptyStringReleasesTheBlock)
{
    qel_text t;
    t = "abc";
    t = "";
    // An empty result means no block at all, not a block with nothing used in it.
    EXPECT_EQ(t.chars.storage, nullptr);
    EXPECT_EQ(t.chars.allocated, 0u);
    EXPECT_EQ(t.chars.used, 0u);
    EXPECT_EQ(t.length(), 0u);
}

TEST(QelText, ReassigningAStringStartsAFreshBlockOfOneHundred)
{
    qel_text t;
    // The first hundred pushes fill one block and the next one adds another hundred, so 150
    // characters leave 200 allocated.
    for (int k = 0; k < 150; ++k)
        t.push('x');
    ASSERT_EQ(t.chars.allocated, 200u);
    t = "abc";
    EXPECT_EQ(t.chars.allocated, 100u) << "assignment must release the 200-block before pushing";
    EXPECT_EQ(t.chars.used, 3u);
    EXPECT_EQ(stored(t), (std::vector<char>{'a', 'b', 'c'}));
}

TEST(QelText, SelfAssignmentChangesNothing)
{
    qel_text t;
    fill(t, {'a', 'b', '\0'});
    const char* block = t.chars.storage;
    // Assignment normally releases the target's block first, which here is also the source, so the
    // same object has to be left alone.
    qel_text& result = (t = t);
    EXPECT_EQ(&result, &t);
    EXPECT_EQ(t.chars.storage, block) << "self-assignment must keep the block";
    EXPECT_EQ(t.chars.allocated, 100u);
    EXPECT_EQ(t.chars.used, 3u) << "self-assignment must not drop the trailing zero";
    EXPECT_EQ(stored(t), (std::vector<char>{'a', 'b', '\0'}));
}

// Copying copies length() characters into a fresh block obtained with the target's own
// increment.
struct copy_case {
    const char* what;
    std::vector<char> source;
    std::vector<char> target_before;
    // Set on the target before it is filled. A value other than the default 100 shows whether the
    // new block follows the target's increment or the source's.
    std::int32_t target_increment;
    std::vector<char> target_after;
    std::uint32_t allocated_after;
};

// The expected values follow from length(): a, b, zero, zero has length 3, so one zero is copied
// as an ordinary character. A single zero has length 0, so the target loses its old block and ends
// with nothing allocated. Three characters with increment 10 take a block of 10.
const copy_case copy_cases[] = {
    {"a, b, zero into an empty text", {'a', 'b', '\0'}, {}, 100, {'a', 'b'}, 100},
    {"a, b, zero, zero keeps one zero", {'a', 'b', '\0', '\0'}, {}, 100, {'a', 'b', '\0'}, 100},
    {"over a longer text", {'x', 'y'}, std::vector<char>(150, 'q'), 100, {'x', 'y'}, 100},
    {"an empty source empties the target", {}, {'o', 'l', 'd'}, 100, {}, 0},
    {"a single zero copies nothing", {'\0'}, {'o'}, 100, {}, 0},
    {"the target keeps its own increment", {'a', 'b', 'c'}, {}, 10, {'a', 'b', 'c'}, 10},
};

TEST(QelText, AssigningATextCopiesItsLengthIntoAFreshBlock)
{
    for (const auto& c : copy_cases) {
        qel_text source;
        fill(source, c.source);
        qel_text target;
        // Must come before the fill, so that blocks obtained while filling already use this
        // increment.
        target.chars.increment = c.target_increment;
        fill(target, c.target_before);

        qel_text& result = (target = source);

        EXPECT_EQ(&result, &target) << c.what;
        EXPECT_EQ(stored(target), c.target_after) << c.what;
        EXPECT_EQ(target.chars.used, c.target_after.size()) << c.what;
        EXPECT_EQ(target.chars.allocated, c.allocated_after) << c.what;
        // Ties the two together: storage is null exactly when nothing is allocated.
        EXPECT_EQ(target.chars.storage == nullptr, c.allocated_after == 0) << c.what;
        EXPECT_EQ(target.chars.increment, c.target_increment) << c.what;
        EXPECT_EQ(stored(source), c.source) << c.what << ": the source must be unchanged";
        // Skipped for empty results, because an empty source and an emptied target both have null
        // storage and would compare equal without sharing anything.
        if (!c.target_after.empty()) {
            EXPECT_NE(target.chars.storage, source.chars.storage) << c.what << ": blocks must not be shared";
        }
    }
}

TEST(QelText, CopyConstructionCopiesLikeAssignment)
{
    qel_text source;
    fill(source, {'a', 'b', '\0'});
    const qel_text copy(source);
    // The copy holds two characters while the source holds three: the trailing zero is dropped
    // here as well.
    EXPECT_EQ(stored(copy), (std::vector<char>{'a', 'b'}));
    EXPECT_NE(copy.chars.storage, source.chars.storage);
}

TEST(QelText, SubscriptGrowsLikeTheArray)
{
    qel_text t;
    // Writing past the end through the subscript extends the text: used becomes index plus one,
    // 251, and the block becomes 250 plus the increment of 100, not the next multiple of a
    // hundred.
    t[250] = 'z';
    EXPECT_EQ(t.chars.allocated, 350u);
    EXPECT_EQ(t.chars.used, 251u);
    EXPECT_EQ(t.chars.storage[250], 'z');
}

TEST(QelText, ClearReleasesTheBlock)
{
    qel_text t("abc");
    t.clear();
    EXPECT_EQ(t.chars.storage, nullptr);
    EXPECT_EQ(t.chars.allocated, 0u);
    EXPECT_EQ(t.chars.used, 0u);
    // Clearing resets the block but not the growth setting, so later pushes grow by the same step.
    EXPECT_EQ(t.chars.increment, 100);
}

} // namespace
