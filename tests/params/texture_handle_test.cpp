// SPDX-License-Identifier: MIT
// The texture handle as a record: construction, layout, the copy rule and the lifetime of the
// neutral transform each handle creates. No GL here; see texture_gl_test.cpp for that.
#include "allocation_probe.h"
#include "param_test_util.h"
#include "qel_texture.h"
#include "qel_transform.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

// The targets are spelled as numbers because this file includes no GL header; they equal
// GL_TEXTURE_2D (0x0DE1) and GL_TEXTURE_RECTANGLE_ARB (0x84F5).
constexpr std::uint32_t gl_texture_2d = 3553;
constexpr std::uint32_t gl_texture_rectangle = 34037;

// A transform that counts how often it is applied, standing in for one the host supplies.
class counting_transform : public qel_transform_obj {
public:
    int applied = 0;
    counting_transform() : qel_transform_obj(nullptr) {}
    // It does not pass the call on to an inner transform, so it can only stand at the inner end of
    // a chain.
    void apply() override { ++applied; }
};

// Every member of a handle given a value of its own, so that a copy shows which went across.
void fill_every_member(qel_texture& t)
{
    // The transform is the one member left alone here, as construction already gives each handle
    // its own. A member added to the handle needs a line here and another in expect_same_members,
    // or a copy that misses it goes unnoticed.
    t.aux_word_1 = 0x11111111;
    t.aux_byte_1 = 0x22;
    t.aux_word_2 = 0x33333333;
    t.aux_word_3 = 0x44444444;
    t.aux_byte_2 = 0x55;
    t.label = "brick wall";
    // Construction sets valid to true, so only false can show that the copy took it from the
    // source.
    t.valid = false;
    t.aux_word_4 = 0x66666666;
    t.texture_info.size_x = 256.0f;
    t.texture_info.size_y = -128.5f;
    t.texture_info.aux_word = 0x77777777;
    t.texture_info.gl_name = 42;
    t.texture_info.gl_target = gl_texture_rectangle;
    t.aux_word_5 = 0x88888888;
}

void expect_same_members(const qel_texture& copy, const qel_texture& source)
{
    EXPECT_EQ(copy.aux_word_1, source.aux_word_1) << "aux_word_1 not copied";
    EXPECT_EQ(copy.aux_byte_1, source.aux_byte_1) << "aux_byte_1 not copied";
    EXPECT_EQ(copy.aux_word_2, source.aux_word_2) << "aux_word_2 not copied";
    EXPECT_EQ(copy.aux_word_3, source.aux_word_3) << "aux_word_3 not copied";
    EXPECT_EQ(copy.aux_byte_2, source.aux_byte_2) << "aux_byte_2 not copied";
    // Labels are compared by their characters, because each copy keeps its own storage and the
    // pointers are expected to differ.
    EXPECT_EQ(text_of(copy.label), text_of(source.label)) << "label characters not copied";
    EXPECT_EQ(copy.valid, source.valid) << "valid not copied";
    EXPECT_EQ(copy.aux_word_4, source.aux_word_4) << "aux_word_4 not copied";
    // The transform is compared by address: a copy that made an equal transform of its own would
    // fail here.
    EXPECT_EQ(copy.transform, source.transform) << "copies must share the transform object";
    // Comparing bit patterns is stricter than comparing floats, which would accept -0.0 for 0.0.
    EXPECT_EQ(bits_of(copy.texture_info.size_x), bits_of(source.texture_info.size_x)) << "size_x not copied";
    EXPECT_EQ(bits_of(copy.texture_info.size_y), bits_of(source.texture_info.size_y)) << "size_y not copied";
    EXPECT_EQ(copy.texture_info.aux_word, source.texture_info.aux_word) << "texture_info.aux_word not copied";
    EXPECT_EQ(copy.texture_info.gl_name, source.texture_info.gl_name) << "gl_name not copied";
    EXPECT_EQ(copy.texture_info.gl_target, source.texture_info.gl_target) << "gl_target not copied";
    EXPECT_EQ(copy.aux_word_5, source.aux_word_5) << "aux_word_5 not copied";
}

// Observes the allocator for one test and checks at the end that everything it saw
// allocated was released again.
class probed : public ::testing::Test {
protected:
    void SetUp() override { allocation_probe::start(); }
    void TearDown() override
    {
        // TearDown runs after the test body has returned, so its local handles and vectors are
        // already gone and any block still live is a leak. The count is read before the probe
        // stops, and the check comes after it, so a failure message is not observed.
        const long live = allocation_probe::live_blocks();
        allocation_probe::stop();
        EXPECT_EQ(live, 0) << "blocks allocated during the test were not released";
    }
};

} // namespace

TEST(TextureHandle, ConstructionSetsTheDocumentedValues)
{
    struct construction_case {
        std::uint32_t name;
        std::uint32_t target;
    };
    for (const construction_case c : {construction_case{0, 0}, construction_case{7, gl_texture_2d},
                                      construction_case{9, gl_texture_rectangle}}) {
        SCOPED_TRACE(testing::Message() << "constructed with (" << c.name << ", " << c.target << ")");
        qel_texture t(c.name, c.target);
        EXPECT_TRUE(t.valid) << "a new handle is valid whether or not it holds a GL name";
        EXPECT_EQ(t.label.chars.used, 0u) << "label is not empty";
        EXPECT_EQ(t.label.chars.storage, nullptr) << "an empty label holds no storage";
        EXPECT_EQ(t.aux_word_4, 0u);
        EXPECT_EQ(t.aux_word_5, 0u);
        EXPECT_EQ(t.texture_info.gl_name, c.name);
        EXPECT_EQ(t.texture_info.gl_target, c.target);
        // Left open by the design; zero keeps the record free of stale bytes the host may copy.
        EXPECT_EQ(t.aux_word_1, 0u);
        EXPECT_EQ(t.aux_byte_1, 0u);
        EXPECT_EQ(t.aux_word_2, 0u);
        EXPECT_EQ(t.aux_word_3, 0u);
        EXPECT_EQ(t.aux_byte_2, 0u);
        // The bit comparison demands a positive zero; -0.0 would pass an ordinary float comparison
        // but leave a nonzero byte in the record.
        EXPECT_EQ(bits_of(t.texture_info.size_x), 0u);
        EXPECT_EQ(bits_of(t.texture_info.size_y), 0u);
        EXPECT_EQ(t.texture_info.aux_word, 0u);
        // The lines below dereference the transform, so a null one has to end the test here.
        ASSERT_NE(t.transform, nullptr) << "a new handle has no transform";
        EXPECT_NE(dynamic_cast<qel_transform_neutral*>(t.transform), nullptr) << "the transform is not a neutral one";
        EXPECT_EQ(t.transform->inner_transform, nullptr) << "the new neutral transform wraps another";
    }
}

TEST(TextureHandle, DefaultConstructedHandleHoldsNoTexture)
{
    const qel_texture t;
    EXPECT_TRUE(t.valid);
    EXPECT_EQ(t.texture_info.gl_name, 0u) << "default handle must hold no GL name";
    EXPECT_EQ(t.texture_info.gl_target, 0u) << "default handle must have no target";
    ASSERT_NE(t.transform, nullptr);
}

TEST(TextureHandle, TextureInfoConstructorSetsNameAndTarget)
{
    const qel_texture_info info(12, gl_texture_2d);
    EXPECT_EQ(info.gl_name, 12u);
    EXPECT_EQ(info.gl_target, gl_texture_2d);
}

// The host reads these records by offset (x86-64).
TEST(TextureHandle, LayoutIsTheOneTheHostShares)
{
    const qel_texture t;
    struct member_offset {
        const char* member;
        std::ptrdiff_t actual;
        std::ptrdiff_t expected;
    };
    // The gaps are alignment padding. A byte at 4 is followed by a word at 8, and the byte at 16
    // by the label at 24, which takes 24 bytes up to 48. texture_info covers 64 to 84, and
    // aux_word_5 ends the record at 88, already a multiple of 8, so there is no padding at the
    // end.
    const member_offset offsets[] = {
        {"aux_word_1", offset_in(t, t.aux_word_1), 0},
        {"aux_byte_1", offset_in(t, t.aux_byte_1), 4},
        {"aux_word_2", offset_in(t, t.aux_word_2), 8},
        {"aux_word_3", offset_in(t, t.aux_word_3), 12},
        {"aux_byte_2", offset_in(t, t.aux_byte_2), 16},
        {"label", offset_in(t, t.label), 24},
        {"valid", offset_in(t, t.valid), 48},
        {"aux_word_4", offset_in(t, t.aux_word_4), 52},
        {"transform", offset_in(t, t.transform), 56},
        {"texture_info", offset_in(t, t.texture_info), 64},
        {"texture_info.size_x", offset_in(t, t.texture_info.size_x), 64},
        {"texture_info.size_y", offset_in(t, t.texture_info.size_y), 68},
        {"texture_info.aux_word", offset_in(t, t.texture_info.aux_word), 72},
        {"texture_info.gl_name", offset_in(t, t.texture_info.gl_name), 76},
        {"texture_info.gl_target", offset_in(t, t.texture_info.gl_target), 80},
        {"aux_word_5", offset_in(t, t.aux_word_5), 84},
    };
    for (const auto& o : offsets)
        EXPECT_EQ(o.actual, o.expected) << o.member << " is not at its shared offset";
    EXPECT_EQ(sizeof(qel_texture), 88u);
    EXPECT_EQ(sizeof(qel_texture_info), 20u);
    // A vtable pointer would take the first 8 bytes and push every offset in the table above out
    // of place.
    EXPECT_FALSE(std::is_polymorphic_v<qel_texture>) << "the handle must carry no vtable";

    const qel_transform_neutral n(nullptr);
    // The vtable pointer fills bytes 0 to 7 and the inner pointer bytes 8 to 15, which gives the
    // size of 16 checked next.
    EXPECT_EQ(offset_in(n, n.inner_transform), 8) << "inner_transform must follow the vtable pointer";
    EXPECT_EQ(sizeof(qel_transform_neutral), 16u) << "the neutral transform adds no member";
}

TEST(TextureHandle, CopyAssignmentCopiesEveryMemberAndDeepensTheLabel)
{
    qel_texture source(1, gl_texture_2d);
    fill_every_member(source);
    // The destination starts with another name, another target and a transform of its own, so
    // members that assignment skips keep values that differ from the source.
    qel_texture copy(0, 0);
    qel_texture& result = (copy = source);
    EXPECT_EQ(&result, &copy) << "assignment must return the destination";
    expect_same_members(copy, source);
    EXPECT_NE(copy.label.chars.storage, source.label.chars.storage) << "the label must be a copy of its own";

    // Different storage pointers alone do not prove independence; writing through the source shows
    // that the copy really keeps its text.
    source.label = "changed";
    EXPECT_EQ(text_of(copy.label), "brick wall") << "changing the source's label changed the copy's";
}

TEST(TextureHandle, CopyConstructionFollowsTheCopyRule)
{
    qel_texture source(1, gl_texture_2d);
    fill_every_member(source);
    const qel_texture copy(source);
    expect_same_members(copy, source);
    EXPECT_NE(copy.label.chars.storage, source.label.chars.storage) << "the label must be a copy of its own";
}

TEST(TextureHandle, SelfAssignmentChangesNothing)
{
    qel_texture t(3, gl_texture_2d);
    t.label = "stone";
    // The addresses are noted beforehand, so that a label or transform freed and made anew is
    // noticed even if its contents are equal.
    const char* storage = t.label.chars.storage;
    qel_transform_obj* transform = t.transform;
    // The reference names t itself, so the next line is a self-assignment without the warning
    // compilers can give for `t = t`.
    const qel_texture& same = t;
    t = same;
    EXPECT_EQ(t.transform, transform);
    EXPECT_EQ(t.label.chars.storage, storage) << "self-assignment released the label";
    EXPECT_EQ(text_of(t.label), "stone");
    EXPECT_EQ(t.texture_info.gl_name, 3u);
}

TEST(Transform, ApplyWalksDownToTheInnermostExactlyOnce)
{
    for (int wrappers = 1; wrappers <= 3; ++wrappers) {
        counting_transform innermost;
        // The transforms point at each other by raw address. Owning them through unique_ptr keeps
        // each one in place while the vector grows, and declaring `innermost` first makes it
        // outlive the chain.
        std::vector<std::unique_ptr<qel_transform_neutral>> chain;
        qel_transform_obj* outer = &innermost;
        for (int i = 0; i < wrappers; ++i) {
            chain.push_back(std::make_unique<qel_transform_neutral>(outer));
            // Each new wrapper becomes the target of the next one. With three wrappers, apply
            // passes through three neutral transforms before it reaches the counter, which must
            // still read 1.
            outer = chain.back().get();
        }
        outer->apply();
        EXPECT_EQ(innermost.applied, 1) << "through " << wrappers << " neutral transform(s)";
    }
}

TEST(Transform, ConstructorsStoreTheInnerTransform)
{
    counting_transform inner;
    const qel_transform_neutral wrapping(&inner);
    EXPECT_EQ(wrapping.inner_transform, &inner);
    const qel_transform_neutral alone(nullptr);
    EXPECT_EQ(alone.inner_transform, nullptr);
}

using TransformLifetime = probed;

TEST_F(TransformLifetime, TheLastCopyToGoDestroysTheTransform)
{
    // Handles on the heap can be destroyed one at a time and in a chosen order, the original
    // first, to show that no handle has a special claim on the transform.
    auto original = std::make_unique<qel_texture>(5, gl_texture_2d);
    // This pointer dangles once the last handle is gone; after that it serves only as an address
    // to ask the probe about.
    qel_transform_obj* shared = original->transform;
    auto copy = std::make_unique<qel_texture>(*original);
    // This handle begins with its own transform, which the assignment has to drop; a leftover
    // would show up as a live block in TearDown.
    auto assigned = std::make_unique<qel_texture>(0, 0);
    *assigned = *original;

    original.reset();
    EXPECT_FALSE(allocation_probe::was_released(shared)) << "destroyed while two copies still point to it";
    copy->transform->apply();   // still a live object (the sanitized build would catch it otherwise)
    copy.reset();
    EXPECT_FALSE(allocation_probe::was_released(shared)) << "destroyed while one copy still points to it";
    assigned.reset();
    EXPECT_TRUE(allocation_probe::was_released(shared)) << "the last copy left its transform behind";
}

TEST_F(TransformLifetime, AssigningOverAHandleDropsItsOldTransform)
{
    qel_texture kept(1, gl_texture_2d);
    qel_texture overwritten(2, gl_texture_2d);
    // The address must be saved before the assignment, since afterwards the handle points to the
    // source's transform and nothing else leads to the old one.
    qel_transform_obj* old_transform = overwritten.transform;
    overwritten = kept;
    EXPECT_TRUE(allocation_probe::was_released(old_transform)) << "the overwritten handle's own transform leaked";
    EXPECT_FALSE(allocation_probe::was_released(kept.transform)) << "the source's transform went with the assignment";
    EXPECT_EQ(overwritten.transform, kept.transform);
}

TEST_F(TransformLifetime, SelfAssignmentKeepsTheOnlyReference)
{
    // It is declared outside the block so that the address can still be checked after the handle
    // has been destroyed.
    qel_transform_obj* transform = nullptr;
    {
        qel_texture t(1, gl_texture_2d);
        transform = t.transform;
        const qel_texture& same = t;
        t = same;
        // Repeating the assignment lets a drifting reference count show: if each one lost a
        // reference, the transform would be gone at the check below, and if each one added a
        // reference, it would survive the handle.
        t = same;
        EXPECT_FALSE(allocation_probe::was_released(transform)) << "self-assignment destroyed the handle's transform";
    }
    EXPECT_TRUE(allocation_probe::was_released(transform)) << "the handle's transform outlived its only handle";
}

TEST_F(TransformLifetime, ATransformTheHostSuppliesIsNeverDestroyed)
{
    // This object lives on the stack, so deleting it would be an error and not just too early. It
    // is declared before host_handle and therefore outlives it.
    counting_transform host_transform;
    qel_texture host_handle(1, gl_texture_2d);
    // The handle's own neutral transform is taken out and kept in `own`, because after the
    // exchange no handle refers to it.
    qel_transform_obj* own = std::exchange(host_handle.transform, &host_transform);
    {
        qel_texture copy(host_handle);
        qel_texture assigned(2, gl_texture_2d);
        qel_transform_obj* assigned_own = assigned.transform;
        assigned = host_handle;
        EXPECT_TRUE(allocation_probe::was_released(assigned_own)) << "assigning a host transform kept the old one";
        // Both handles already point to the host transform here, so this replaces it with itself
        // and must not destroy it.
        assigned = copy;
        qel_texture back(3, gl_texture_2d);
        // Three ways of letting go of the host transform are covered: being assigned over here,
        // and the destruction of `copy` at the end of the block, besides the replacement by the
        // same pointer above.
        assigned = back;   // drops the host transform from `assigned`
    }
    EXPECT_FALSE(allocation_probe::was_released(&host_transform)) << "a host-supplied transform was destroyed";
    // Calling apply shows that the object still works after the copies are gone. The count is 1
    // because none of the copies and assignments applied it.
    host_handle.transform->apply();
    EXPECT_EQ(host_transform.applied, 1) << "the host's transform is no longer the one the handle points to";
    // Without this the neutral transform would have no owner left, and TearDown would report it as
    // a live block.
    host_handle.transform = own;   // the handle ends with the transform it made itself
}

TEST_F(TransformLifetime, HandlesInAnArrayReleaseTheirTransforms)
{
    std::vector<qel_transform_obj*> transforms;
    {
        // new[] default-constructs the elements, so each of the three begins with its own
        // transform.
        std::unique_ptr<qel_texture[]> handles(new qel_texture[3]);
        for (int i = 0; i < 3; ++i)
            transforms.push_back(handles[i].transform);
        // Elements 0 and 2 now share transforms[0], and transforms[2] has lost its only handle.
        handles[2] = handles[0];
        EXPECT_TRUE(allocation_probe::was_released(transforms[2])) << "element 2's own transform leaked";
    }
    // delete[] destroys the elements from last to first: element 2 gives up its share of this
    // transform, then element 0, the last holder, must destroy it.
    EXPECT_TRUE(allocation_probe::was_released(transforms[0])) << "element 0's transform leaked";
    EXPECT_TRUE(allocation_probe::was_released(transforms[1])) << "element 1's transform leaked";
}
