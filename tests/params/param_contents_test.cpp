// SPDX-License-Identifier: MIT
// What a parameter's arrays hold: plain values bit for bit, texture elements by the texture
// copy rule; what set_value leaves when its arrays cannot be had; and the layout and dispatch
// table the host relies on.
#include "allocation_probe.h"
#include "param_test_util.h"
#include "qel_param.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <new>

namespace {

// Negative zero, quiet NaNs with payloads, a signalling NaN and the smallest subnormal: an
// arithmetic copy (or a conversion through double) would change some of them.
constexpr std::uint32_t awkward_bits[] = {0x80000000u, 0x7FC12345u, 0xFFC00001u, 0x7F800001u, 0x00000001u};
// Differs from every pattern above, so a restore_default that copied nothing would leave these
// bits behind and fail the comparison.
constexpr std::uint32_t overwrite_bits = 0x3F800000u;   // 1.0f

// Each pattern goes through set_value, store_default, an overwrite and restore_default, and every
// step is checked through bits_of. Comparing the floats themselves would not do: a NaN is unequal
// to itself, and negative zero equals positive zero. arity must be the parameter's element count,
// because the loops index its arrays directly.
template <typename Param>
void expect_store_restore_keeps_bits(int arity, const char* kind)
{
    for (const std::uint32_t bits : awkward_bits) {
        SCOPED_TRACE(testing::Message() << kind << " with bits 0x" << std::hex << bits);
        // A new parameter for each pattern, so that nothing stored for the previous one can
        // satisfy the checks.
        Param p("p");
        for (int i = 0; i < arity; ++i)
            p.set_value(std::bit_cast<float>(bits), i);
        for (int i = 0; i < arity; ++i) {
            EXPECT_EQ(bits_of(p.current_values[i]), bits) << "set_value changed current element " << i;
            EXPECT_EQ(bits_of(p.mirror_values[i]), bits) << "set_value changed mirror element " << i;
        }
        p.store_default();
        for (int i = 0; i < arity; ++i) {
            EXPECT_EQ(bits_of(p.default_values[i]), bits) << "store_default changed element " << i;
            // The saved element is checked before the current one is overwritten; the overwrite
            // then forces restore_default to do a real copy.
            p.set_value(std::bit_cast<float>(overwrite_bits), i);
        }
        p.restore_default();
        for (int i = 0; i < arity; ++i) {
            EXPECT_EQ(bits_of(p.current_values[i]), bits) << "restore_default changed current element " << i;
            EXPECT_EQ(bits_of(p.mirror_values[i]), bits) << "restore_default changed mirror element " << i;
        }
    }
}

} // namespace

// The second argument repeats the element count of the type: 1, 3 and 4.
TEST(ParamContents, FloatValuesSurviveStoreAndRestoreBitForBit)
{
    expect_store_restore_keeps_bits<qel_param_float>(1, "float");
    expect_store_restore_keeps_bits<qel_param_float3>(3, "float3");
    expect_store_restore_keeps_bits<qel_param_float4>(4, "float4");
}

// The value set here has a nonzero name and target, so a default element that had picked it up
// would show in the checks.
TEST(ParamContents, NewTextureElementsHoldNoTexture)
{
    qel_param_texture p("tex0");
    const qel_texture value(7, 3553);
    // The first set_value obtains all three arrays, which is why default_values can be read
    // although store_default has not run.
    p.set_value(value, 0);
    // set_value writes current and mirror; default_values[0] is as the array made it.
    const qel_texture& fresh = p.default_values[0];
    EXPECT_TRUE(fresh.valid) << "a new texture element is not valid";
    EXPECT_EQ(fresh.texture_info.gl_name, 0u) << "a new texture element has a GL name";
    EXPECT_EQ(fresh.texture_info.gl_target, 0u) << "a new texture element has a target";
    EXPECT_EQ(fresh.label.chars.used, 0u) << "a new texture element has a label";
    // Fatal, because the next check dereferences the pointer.
    ASSERT_NE(fresh.transform, nullptr) << "a new texture element has no transform";
    EXPECT_EQ(fresh.transform->inner_transform, nullptr);
    EXPECT_NE(fresh.transform, value.transform) << "a new element shares the value's transform before any copy";
}

// A copied element shares the value's transform but has label storage of its own. The host's value
// and the parameter are both on the heap so that the test can end them one at a time and see when
// the transform goes.
TEST(ParamContents, TextureValuesFollowTheCopyRule)
{
    allocation_probe::start();
    {
        auto* host_value = new qel_texture(7, 3553);
        host_value->label = "granite";
        // Kept apart because the address is still needed after host_value and the parameter are
        // gone; from then on it is only compared, not followed.
        qel_transform_obj* transform = host_value->transform;
        auto* p = new qel_param_texture("tex0");
        p->set_value(*host_value, 0);
        // set_value fills current and mirror, store_default copies current to default, and
        // restore_default writes current and mirror again, so all three arrays have been through a
        // copy by the time the loop looks at them.
        p->store_default();
        p->restore_default();
        for (const qel_texture* copy : {&p->current_values[0], &p->mirror_values[0], &p->default_values[0]}) {
            EXPECT_EQ(copy->texture_info.gl_name, 7u);
            EXPECT_EQ(copy->transform, transform) << "a copied element does not share the value's transform";
            EXPECT_EQ(text_of(copy->label), "granite");
            EXPECT_NE(copy->label.chars.storage, host_value->label.chars.storage) << "a copied label shares storage";
        }
        host_value->label = "changed";
        EXPECT_EQ(text_of(p->current_value()->label), "granite") << "the parameter's label followed the host's";

        // From here the parameter's three elements are the transform's remaining holders.
        delete host_value;
        EXPECT_FALSE(allocation_probe::was_released(transform)) << "the transform went while the parameter still points to it";
        // Uses the transform through a surviving element, so a memory checker would report it if
        // the object had already ended.
        p->current_value()->transform->apply();
        // Deleted through the base as the host does it; the virtual destructor has to reach the
        // arrays of the derived class.
        delete static_cast<qel_module_param_abs*>(p);
        EXPECT_TRUE(allocation_probe::was_released(transform)) << "the last element to go left the transform behind";
    }
    // Read after the inner scope has closed and before the probe stops; the assertion comes last
    // so that nothing it allocates can enter the count.
    const long live = allocation_probe::live_blocks();
    allocation_probe::stop();
    EXPECT_EQ(live, 0) << "texture values left blocks behind";
}

// Each array is one allocation, and each texture element one more for its transform; wherever
// the sequence fails, what was obtained is released and the parameter stays without arrays.
template <typename Param, typename T>
void expect_failed_set_value_leaves_no_arrays(int allocations_needed, const T& value, const char* kind)
{
    for (int failing = 1; failing <= allocations_needed; ++failing) {
        SCOPED_TRACE(testing::Message() << kind << ", allocation " << failing << " of " << allocations_needed << " fails");
        // Built before the probe starts, so the allocation for its name does not shift the number
        // of the one that fails.
        Param p("p");
        allocation_probe::start();
        // Counts from 1. For a texture the sequence is current block, its transform, default
        // block, its transform, mirror block, its transform; with failing = 4 the default array's
        // transform cannot be had, and allocations 1 to 3 must all be released.
        allocation_probe::fail_at(failing);
        EXPECT_THROW(p.set_value(value, 0), std::bad_alloc);
        const long live = allocation_probe::live_blocks();
        allocation_probe::stop();
        EXPECT_EQ(live, 0) << "the arrays obtained before the failure were kept or leaked";
        EXPECT_EQ(p.current_values, nullptr);
        EXPECT_EQ(p.default_values, nullptr);
        EXPECT_EQ(p.mirror_values, nullptr);
        EXPECT_FALSE(p.has_value) << "a failed set_value reported a value";
        EXPECT_FALSE(p.changed) << "a failed set_value reported a change";
        // Runs with the probe stopped and all three pointers null, so it has to obtain the arrays
        // from the beginning.
        p.set_value(value, 0);   // and the parameter is still usable
        EXPECT_TRUE(p.has_value);
    }
}

TEST(ParamContents, FailedSetValueLeavesTheParameterWithoutArrays)
{
    // A plain array is one block whatever its element count, hence 3 for both float and float4. A
    // texture array adds one transform, hence 3 * 2 = 6.
    expect_failed_set_value_leaves_no_arrays<qel_param_float>(3, 0.5f, "float");
    expect_failed_set_value_leaves_no_arrays<qel_param_float4>(3, 0.5f, "float4");
    expect_failed_set_value_leaves_no_arrays<qel_param_texture>(6, qel_texture(3, 3553), "texture");
}

// The host reads these records by offset and calls the operations by slot (x86-64).
TEST(ParamContents, LayoutIsTheOneTheHostShares)
{
    qel_param_float p("p");
    // The shared members are measured through the base, which is what the host holds when it does
    // not know the instantiation.
    const qel_module_param_abs& base = p;
    struct member_offset {
        const char* member;
        std::ptrdiff_t actual;
        std::ptrdiff_t expected;
    };
    // Offset 8 leaves room for the dispatch table pointer in front. In memory mirror_values comes
    // before default_values, although set_value allocates the default array before the mirror; the
    // two orders must not be confused when members are moved.
    const member_offset offsets[] = {
        {"aux_int_1", offset_in(base, base.aux_int_1), 8},
        {"type_code", offset_in(base, base.type_code), 12},
        {"name", offset_in(base, base.name), 16},
        {"aux_int_2", offset_in(base, base.aux_int_2), 40},
        {"has_value", offset_in(base, base.has_value), 44},
        {"changed", offset_in(base, base.changed), 45},
        {"creation_flag_1", offset_in(base, base.creation_flag_1), 46},
        {"creation_flag_2", offset_in(base, base.creation_flag_2), 47},
        {"current_values", offset_in(p, p.current_values), 48},
        {"mirror_values", offset_in(p, p.mirror_values), 56},
        {"default_values", offset_in(p, p.default_values), 64},
        {"has_default", offset_in(p, p.has_default), 72},
    };
    for (const auto& o : offsets)
        EXPECT_EQ(o.actual, o.expected) << o.member << " is not at its shared offset";
    // The four flags fill bytes 44 to 47, so the base ends at 48 and the first array pointer
    // follows without padding. has_default at 72 is padded to the pointers' alignment of 8, which
    // gives 80.
    EXPECT_EQ(sizeof(qel_module_param_abs), 48u);
    EXPECT_EQ(sizeof(qel_param_texture), 80u);
    EXPECT_EQ(sizeof(qel_param_list), 24u) << "a list is its pointer array and nothing else";
}

TEST(ParamContents, TheHostReachesTheOperationsBySlot)
{
    using slot_fn = void (*)(qel_module_param_abs*);
    // The object's first word points to its table of functions. A member function takes the object
    // as its first argument, so a plain function pointer with that one parameter can call it.
    auto slot = [](qel_module_param_abs* p, int index) {
        void* const* table = *reinterpret_cast<void* const* const*>(p);
        return reinterpret_cast<slot_fn>(table[index]);
    };
    allocation_probe::start();
    auto* p = new qel_param_float("p");
    p->set_value(1.5f, 0);
    slot(p, 0)(p);
    EXPECT_TRUE(p->has_default) << "slot 0 is not store_default";
    p->set_value(2.5f, 0);
    // Current was 2.5 just before this call, so reading 1.5 afterwards shows that the stored
    // default came back.
    slot(p, 1)(p);
    EXPECT_EQ(*p->value_at(0), 1.5f) << "slot 1 is not restore_default";
    // In this ABI a virtual destructor takes two slots: 2 destroys without freeing and 3 destroys
    // and frees. After this call p serves only as an address for the probe.
    slot(p, 3)(p);   // the deleting destructor
    const bool deleted = allocation_probe::was_released(p);
    const long live = allocation_probe::live_blocks();
    allocation_probe::stop();
    EXPECT_TRUE(deleted) << "slot 3 is not the deleting destructor";
    EXPECT_EQ(live, 0) << "the deleting destructor left blocks behind";
}
