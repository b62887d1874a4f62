// SPDX-License-Identifier: MIT
// qel_param_list::create: the six instantiations, codes outside the table, allocation
// failure, and lists that own only their pointer storage.
#include "allocation_probe.h"
#include "loading/param_lists.h"
#include "param_test_util.h"
#include "qel_param.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <typeinfo>
#include <vector>

namespace {

// The cast yields null for any other instantiation. The fatal assertion then leaves this helper
// before the members are read, but not the test that called it, so the remaining table rows are
// still checked.
template <typename Param>
void expect_created_state(qel_module_param_abs* base)
{
    auto* p = dynamic_cast<Param*>(base);
    ASSERT_NE(p, nullptr) << "not the instantiation its code selects";
    EXPECT_FALSE(p->has_default);
    EXPECT_EQ(p->current_values, nullptr) << "a new parameter has arrays";
    EXPECT_EQ(p->default_values, nullptr) << "a new parameter has arrays";
    EXPECT_EQ(p->mirror_values, nullptr) << "a new parameter has arrays";
}

// One row of the table. type is compared with the exact dynamic type, while check reaches the
// typed members; both must name the same instantiation. The reference is sound because type_info
// objects last as long as the program.
struct create_case {
    std::uint32_t code;
    const char* name;
    bool flag_1;
    bool flag_2;
    const std::type_info& type;
    void (*check)(qel_module_param_abs*);
};

// Codes 0 and 1 differ only in the tag, and codes 2, 6 and 7 only in the element count. The first
// two rows set opposite flags, so a create that swapped them would fail. Row order matters too:
// the test compares list positions with row numbers.
const create_case create_cases[] = {
    {0, "count", true, false, typeid(qel_module_param<0, int, 1>), expect_created_state<qel_module_param<0, int, 1>>},
    {1, "render_out", false, true, typeid(qel_module_param<1, int, 1>), expect_created_state<qel_module_param<1, int, 1>>},
    {2, "colour", true, true, typeid(qel_module_param<0, float, 3>), expect_created_state<qel_module_param<0, float, 3>>},
    {5, "tex0", false, false, typeid(qel_module_param<0, qel_texture, 1>), expect_created_state<qel_module_param<0, qel_texture, 1>>},
    {6, "trans_position", true, false, typeid(qel_module_param<0, float, 1>), expect_created_state<qel_module_param<0, float, 1>>},
    {7, "rgba_2", false, true, typeid(qel_module_param<0, float, 4>), expect_created_state<qel_module_param<0, float, 4>>},
};

} // namespace

TEST(ParamCreate, EachCodeBuildsItsInstantiationAndAppendsIt)
{
    qel_param_list list;
    for (const create_case& c : create_cases) {
        SCOPED_TRACE(testing::Message() << "create(" << c.code << ", \"" << c.name << "\")");
        // Read again for each row, because it is also the index where the new parameter must land:
        // 0 for the first row, 5 for the sixth.
        const std::uint32_t count_before = list.params.used_count();
        qel_module_param_abs* p = list.create(c.code, c.name, c.flag_1, c.flag_2);
        // Fatal, because typeid on a dereferenced null pointer throws.
        ASSERT_NE(p, nullptr) << "create returned none for a code in the table";
        EXPECT_EQ(typeid(*p), c.type) << "built " << typeid(*p).name() << " instead";
        c.check(p);
        EXPECT_EQ(p->type_code, std::int32_t(c.code));
        EXPECT_EQ(p->creation_flag_1, c.flag_1);
        EXPECT_EQ(p->creation_flag_2, c.flag_2);
        EXPECT_EQ(text_of(p->name), c.name);
        EXPECT_EQ(p->aux_int_1, 0);
        EXPECT_EQ(p->aux_int_2, 0);
        EXPECT_FALSE(p->has_value);
        EXPECT_FALSE(p->changed);
        // Fatal, because the next line indexes the storage at count_before.
        ASSERT_EQ(list.params.used_count(), count_before + 1) << "the list did not grow by one";
        EXPECT_EQ(list.params.storage[count_before], p) << "the new parameter is not the list's last";
    }
    // Creation order is list order.
    for (std::uint32_t i = 0; i < list.params.used; ++i)
        EXPECT_EQ(text_of(list.params.storage[i]->name), create_cases[i].name) << "list position " << i;
    // The list releases just its pointer storage, so the parameters have to be deleted explicitly.
    qel_delete_params(list);
}

// Both hold a single int and differ only in the first template argument, 1 against 0. If that tag
// were dropped, the two names would mean one type and the cast below would succeed.
TEST(ParamCreate, RenderAndIntParametersAreTypesOfTheirOwn)
{
    EXPECT_NE(typeid(qel_param_render), typeid(qel_param_int)) << "the tag must tell render parameters apart";
    qel_param_list list;
    qel_module_param_abs* render = list.create(param_render, "r", false, false);
    EXPECT_EQ(dynamic_cast<qel_param_int*>(render), nullptr) << "a render parameter passes for a plain integer";
    qel_delete_params(list);
}

TEST(ParamCreate, ACodeOutsideTheTableBuildsNothing)
{
    qel_param_list list;
    // Gives the list a pointer block and a first entry, so the comparisons below have real
    // contents to protect.
    qel_module_param_abs* first = list.create(param_float, "position", false, false);
    // 3 and 4 lie in the gap between 2 and 5, and 8 is just past the last code. 0xFFFFFFFF becomes
    // -1 when read as signed, which would slip through a signed check against the upper bound
    // alone.
    for (const std::uint32_t code : {3u, 4u, 8u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(testing::Message() << "create(" << code << ")");
        const std::uint32_t used = list.params.used;
        const std::uint32_t allocated = list.params.allocated;
        qel_module_param_abs** storage = list.params.storage;
        // The probe runs around this one call, so that allocations by the trace message or the
        // assertions are not counted as create's.
        allocation_probe::start();
        qel_module_param_abs* p = list.create(code, "bogus", true, true);
        const int allocations = allocation_probe::allocations();
        allocation_probe::stop();
        EXPECT_EQ(p, nullptr) << "create returned a parameter for a code outside the table";
        EXPECT_EQ(allocations, 0) << "create allocated something for a code outside the table";
        EXPECT_EQ(list.params.used, used) << "the list grew";
        EXPECT_EQ(list.params.allocated, allocated);
        EXPECT_EQ(list.params.storage, storage);
        EXPECT_EQ(list.params.storage[0], first) << "the list's first parameter changed";
    }
    qel_delete_params(list);
}

// create allocates the parameter, its name's characters and, for a new list, the list's
// pointer block; whichever fails, nothing leaks and nothing is appended.
TEST(ParamCreate, AllocationFailureLeavesTheListUnchanged)
{
    for (int failing = 1; failing <= 3; ++failing) {
        SCOPED_TRACE(testing::Message() << "allocation " << failing << " fails");
        // A new list in each pass: one that already had spare capacity would not need its pointer
        // block, and the third allocation might not happen.
        qel_param_list list;
        allocation_probe::start();
        allocation_probe::fail_at(failing);
        EXPECT_THROW(list.create(param_texture, "tex0", false, false), std::bad_alloc);
        // The list still exists at this point, so zero live blocks also means that it kept no
        // pointer block of its own.
        const long live = allocation_probe::live_blocks();
        allocation_probe::stop();
        EXPECT_EQ(live, 0) << "a failed create left blocks behind";
        EXPECT_EQ(list.params.used, 0u) << "a failed create appended to the list";
    }
}

TEST(ParamList, DestroyingAListLeavesItsParametersAlive)
{
    // Once the list is gone, these pointers are the way left to reach and delete the parameters.
    std::vector<qel_module_param_abs*> made;
    auto* list = new qel_param_list;
    made.push_back(list->create(param_float, "position", false, false));
    made.push_back(list->create(param_texture, "tex0", false, false));
    made.push_back(list->create(param_render, "render_out", true, false));
    // Gives one parameter arrays, so that the test can read a value back after the list has gone.
    static_cast<qel_param_float*>(made[0])->set_value(2.5f, 0);
    // Saved now, since the list's members cannot be read once it is deleted.
    const void* pointer_block = list->params.storage;

    // Everything was allocated before this point; the probe is needed here for the releases that
    // follow.
    allocation_probe::start();
    delete list;
    const bool storage_released = allocation_probe::was_released(pointer_block);
    bool any_param_released = false;
    // The answers are gathered while the probe runs and asserted after it stops.
    for (auto* p : made)
        any_param_released |= allocation_probe::was_released(p);
    allocation_probe::stop();

    EXPECT_TRUE(storage_released) << "the list did not release its pointer storage";
    EXPECT_FALSE(any_param_released) << "destroying the list destroyed a parameter";
    EXPECT_EQ(text_of(made[1]->name), "tex0") << "a parameter changed when its list went";
    EXPECT_EQ(*static_cast<qel_param_float*>(made[0])->value_at(0), 2.5f);
    // The test is the owner now; each parameter is deleted through the virtual destructor of its
    // base.
    for (auto* p : made)
        delete p;
}
