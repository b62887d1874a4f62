// SPDX-License-Identifier: MIT
// The parameter state machine (created, valued, holds a default), the order in which arrays
// are obtained and released, checked for each of the six instantiations in turn.
#include "allocation_probe.h"
#include "param_test_util.h"
#include "qel_param.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <type_traits>

namespace {

// What each instantiation is tested with: distinct values by number, and how to compare them.
template <typename Param, typename T, int N, std::uint32_t Code>
struct plain_traits {
    using param = Param;
    // The code under which qel_param_list::create builds this instantiation; the destruction test
    // passes it on.
    static constexpr std::uint32_t code = Code;
    // Every code not listed falls through to "float4", so a further instantiation needs a branch
    // of its own to be named correctly in failures.
    static constexpr const char* name = Code == 0 ? "int" : Code == 1 ? "render" : Code == 2 ? "float3" : Code == 6 ? "float" : "float4";
    static constexpr int arity = N;
    static constexpr bool is_texture = false;
    // Grows with k, so different numbers give different values. As float, k = 1 gives 4 + 0.25 =
    // 4.25 and k = 2 gives 7.5; as int the division truncates and they give 4 and 7. Quarters are
    // exact in binary, so comparing with == is reliable, and a float that passed through an
    // integer would lose its fraction.
    static T value(int k) { return T(k * 3 + 1) + T(k) / T(4); }
    static bool same(const T& a, const T& b) { return a == b; }
};

// Offers the same members as plain_traits, so the checks can be written once for both.
struct texture_traits {
    using param = qel_param_texture;
    static constexpr std::uint32_t code = 5;
    static constexpr const char* name = "texture";
    static constexpr int arity = 1;
    static constexpr bool is_texture = true;
    // An empty label, so that copying a value allocates nothing (labels are tested apart).
    static qel_texture value(int k)
    {
        qel_texture t(std::uint32_t(100 + k), 3553);
        // A second field that varies with k, so that a copy carrying over just the GL name would
        // be noticed.
        t.aux_word_4 = std::uint32_t(k);
        return t;
    }
    // Compares plain words only; whether the transform is shared and the label copied is checked
    // by the ParamContents tests.
    static bool same(const qel_texture& a, const qel_texture& b)
    {
        return a.texture_info.gl_name == b.texture_info.gl_name &&
               a.texture_info.gl_target == b.texture_info.gl_target && a.aux_word_4 == b.aux_word_4;
    }
};

// Runs a check once per instantiation, naming it in any failure.
template <typename Check>
void for_each_instantiation(Check check)
{
    // The traits object is empty and serves to pass its type. A fatal assertion inside check
    // returns from that call alone, so the instantiations after it still run.
    const auto run = [&]<typename Traits>(Traits traits) {
        SCOPED_TRACE(Traits::name);
        check(traits);
    };
    // The last two arguments are the element count and the creation code, so float3 has 3 and 2.
    // The count must match the parameter type, because the checks index its arrays up to it.
    run(plain_traits<qel_param_int, int, 1, 0>{});
    run(plain_traits<qel_param_render, int, 1, 1>{});
    run(plain_traits<qel_param_float3, float, 3, 2>{});
    run(texture_traits{});
    run(plain_traits<qel_param_float, float, 1, 6>{});
    run(plain_traits<qel_param_float4, float, 4, 7>{});
}

// Where new T[n] placed its block: for elements with a destructor the runtime keeps the count
// just before the array.
template <typename T>
const void* block_of_array(const T* array)
{
    // A texture array therefore starts one size_t after its block, 8 bytes on x86-64. This holds
    // for elements whose alignment is no greater than that of size_t; a stricter one would need a
    // larger prefix. The array must not be null.
    if constexpr (std::is_trivially_destructible_v<T>)
        return array;
    else
        return reinterpret_cast<const char*>(array) - sizeof(std::size_t);
}

// Position of a block among the allocations since the probe started, 0 for the first and -1 for a
// block it did not see.
int allocation_index(const void* block)
{
    for (int i = 0; i < allocation_probe::allocations(); ++i)
        if (allocation_probe::allocation(i) == block)
            return i;
    return -1;
}

} // namespace

TEST(ParamValue, FirstSetValueCreatesCurrentDefaultMirrorInThatOrder)
{
    for_each_instantiation([]<typename Traits>(Traits) {
        // The parameter and the value are made before the probe starts, so neither the name nor
        // the value's own transform is counted.
        typename Traits::param p("p");
        const auto v = Traits::value(1);
        allocation_probe::start();
        p.set_value(v, 0);
        const int allocations = allocation_probe::allocations();
        const int current = allocation_index(block_of_array(p.current_values));
        const int defaults = allocation_index(block_of_array(p.default_values));
        const int mirror = allocation_index(block_of_array(p.mirror_values));
        allocation_probe::stop();

        // Each array is one block; each texture element also makes its neutral transform.
        const int per_array = 1 + (Traits::is_texture ? Traits::arity : 0);
        // Plain values: per_array is 1, so 3 allocations at positions 0, 1 and 2. Texture:
        // per_array is 2, so 6 allocations, with the array blocks at 0, 2 and 4 and each transform
        // right after its block.
        EXPECT_EQ(allocations, 3 * per_array) << "the first set_value allocated something besides the three arrays";
        EXPECT_EQ(current, 0) << "current_values must be allocated first";
        EXPECT_EQ(defaults, per_array) << "default_values must be allocated second";
        EXPECT_EQ(mirror, 2 * per_array) << "mirror_values must be allocated third";
        EXPECT_TRUE(Traits::same(p.current_values[0], v)) << "current value not written";
        EXPECT_TRUE(Traits::same(p.mirror_values[0], v)) << "mirror value not written";
        EXPECT_TRUE(p.has_value);
        EXPECT_TRUE(p.changed);
        EXPECT_FALSE(p.has_default) << "set_value must not touch has_default";
    });
}

TEST(ParamValue, ASecondSetValueAllocatesNothingAndOverwrites)
{
    for_each_instantiation([]<typename Traits>(Traits) {
        typename Traits::param p("p");
        const auto a = Traits::value(1);
        const auto b = Traits::value(2);
        const int last = Traits::arity - 1;
        // Uses the last index, so a first call that made room for just one element would not be
        // enough for the larger arities.
        p.set_value(a, last);
        auto* const current = p.current_values;
        auto* const mirror = p.mirror_values;
        auto* const defaults = p.default_values;
        // Both values already exist, so for textures too the count covers nothing but the
        // assignment: the transform is shared and the empty label needs no storage.
        allocation_probe::start();
        p.set_value(b, last);
        const int allocations = allocation_probe::allocations();
        allocation_probe::stop();
        EXPECT_EQ(allocations, 0) << "a second set_value allocated";
        EXPECT_EQ(p.current_values, current);
        EXPECT_EQ(p.mirror_values, mirror);
        EXPECT_EQ(p.default_values, defaults);
        EXPECT_TRUE(Traits::same(p.current_values[last], b)) << "current value not overwritten at index " << last;
        EXPECT_TRUE(Traits::same(p.mirror_values[last], b)) << "mirror value not overwritten at index " << last;
    });
}

// Without arrays there is nothing to copy, so both operations must return without touching a
// pointer or a flag. store_default goes first: had it set has_default by mistake, restore_default
// would go on to read arrays that do not exist.
TEST(ParamValue, StoreDefaultOnACreatedParameterChangesNothing)
{
    for_each_instantiation([]<typename Traits>(Traits) {
        typename Traits::param p("p");
        p.store_default();
        EXPECT_FALSE(p.has_default) << "store_default without a value set has_default";
        p.restore_default();
        EXPECT_EQ(p.current_values, nullptr) << "restore_default without a value made arrays";
        EXPECT_FALSE(p.has_value);
        EXPECT_FALSE(p.changed);
        EXPECT_EQ(p.current_value(), nullptr) << "current_value must be none before a value";
    });
}

TEST(ParamValue, RestoreDefaultBringsBackEveryStoredElement)
{
    for_each_instantiation([]<typename Traits>(Traits) {
        typename Traits::param p("p");
        constexpr int n = Traits::arity;
        // Each element gets its own value, so a copy that repeated one element or mixed up the
        // order would be seen. For float3 the saved values are 1, 4.25 and 7.5.
        for (int i = 0; i < n; ++i)
            p.set_value(Traits::value(i), i);
        p.store_default();
        EXPECT_TRUE(p.has_default);
        for (int i = 0; i < n; ++i)
            EXPECT_TRUE(Traits::same(p.default_values[i], Traits::value(i))) << "element " << i << " not stored";
        // Numbers from 10 up do not overlap the saved ones; float3 now holds 33.5, 36.75 and 40
        // until the restore.
        for (int i = 0; i < n; ++i)
            p.set_value(Traits::value(10 + i), i);
        // set_value left both flags true, so a restore_default that raised them would go unnoticed
        // unless they were lowered first.
        p.has_value = false;   // restore_default must leave both flags as they are
        p.changed = false;
        p.restore_default();
        for (int i = 0; i < n; ++i) {
            EXPECT_TRUE(Traits::same(p.current_values[i], Traits::value(i))) << "current element " << i << " not restored";
            EXPECT_TRUE(Traits::same(p.mirror_values[i], Traits::value(i))) << "mirror element " << i << " not restored";
        }
        EXPECT_FALSE(p.has_value) << "restore_default changed has_value";
        EXPECT_FALSE(p.changed) << "restore_default changed changed";
        EXPECT_TRUE(p.has_default);
    });
}

// As float, 4.25 is stored, then 7.5 is stored over it, and 10.75 is current when the restore
// runs. Getting 7.5 back rules out both a default that is kept from the first store and a restore
// that does nothing.
TEST(ParamValue, ALaterStoreDefaultOverwritesTheSavedValues)
{
    for_each_instantiation([]<typename Traits>(Traits) {
        typename Traits::param p("p");
        p.set_value(Traits::value(1), 0);
        p.store_default();
        p.set_value(Traits::value(2), 0);
        p.store_default();
        p.set_value(Traits::value(3), 0);
        p.restore_default();
        EXPECT_TRUE(Traits::same(*p.current_value(), Traits::value(2))) << "the first stored value came back";
    });
}

// Addresses are compared, not values, which shows that the readers hand out the array elements
// themselves. It also lets the loop visit elements that were not set.
TEST(ParamValue, ValueReadersPointIntoCurrentValues)
{
    for_each_instantiation([]<typename Traits>(Traits) {
        typename Traits::param p("p");
        p.set_value(Traits::value(1), 0);
        EXPECT_EQ(p.current_value(), &p.current_values[0]);
        for (int i = 0; i < Traits::arity; ++i)
            EXPECT_EQ(p.value_at(i), &p.current_values[i]) << "value_at(" << i << ")";
    });
}

TEST(ParamValue, DestructionReleasesMirrorDefaultCurrentThenTheParameter)
{
    for_each_instantiation([]<typename Traits>(Traits) {
        allocation_probe::start();
        {
            qel_param_list list;
            // The cast down is unchecked and relies on create choosing the instantiation that
            // belongs to the code.
            auto* p = static_cast<typename Traits::param*>(list.create(Traits::code, "p", false, false));
            p->set_value(Traits::value(1), 0);
            p->store_default();
            p->restore_default();
            // All three block addresses are taken before the delete, because the parameter's
            // members cannot be read afterwards.
            const void* mirror = block_of_array(p->mirror_values);
            const void* defaults = block_of_array(p->default_values);
            const void* current = block_of_array(p->current_values);
            qel_module_param_abs* base = p;
            // The list still holds this pointer, now dangling. That is harmless as long as the
            // list is merely destroyed, since it does not touch its parameters; qel_delete_params
            // here would delete the object twice.
            delete base;
            const int m = allocation_probe::release_position(mirror);
            const int d = allocation_probe::release_position(defaults);
            const int c = allocation_probe::release_position(current);
            const int whole = allocation_probe::release_position(p);
            // Anchors the chain below: with m at least 0 and each later position greater than the
            // one before, every block must have been released, since a missing one would break the
            // order.
            ASSERT_GE(m, 0) << "mirror_values not released";
            EXPECT_LT(m, d) << "default_values released before mirror_values";
            EXPECT_LT(d, c) << "current_values released before default_values";
            EXPECT_LT(c, whole) << "the parameter went before its arrays";
        }
        // Taken after the inner scope, so the list's pointer storage must be gone as well.
        const long live = allocation_probe::live_blocks();
        allocation_probe::stop();
        EXPECT_EQ(live, 0) << "a parameter's lifecycle left blocks behind";
    });
}
