// SPDX-License-Identifier: MIT
// The three entry points of the loaded plug-in, and the module object they hand out, read at
// the host's offsets and through the object's run-time type information.
#include "host_side_abi.h"
#include "loaded_plugin.h"
#include "allocation_probe.h"

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <typeinfo>

namespace {

using namespace host_abi;

// Runs the allocation probe around each test but creates no module, so a test that creates one
// also has to destroy it.
class PluginEntryPoints : public ::testing::Test {
protected:
    void SetUp() override { allocation_probe::start(); }
    void TearDown() override { allocation_probe::stop(); }
};

TEST_F(PluginEntryPoints, GetNumModulesIsOneOnEveryCall)
{
    REQUIRE_PLUGIN(plugin);
    // Asking repeatedly shows that the answer is not used up or changed by the call itself.
    for (int call = 1; call <= 3; ++call)
        EXPECT_EQ(plugin->get_num_modules(), 1) << "call " << call;
}

TEST_F(PluginEntryPoints, IndexZeroCreatesADistinctInstanceEachTime)
{
    REQUIRE_PLUGIN(plugin);
    void* first = plugin->create_new_module(0);
    // Created while the first is still alive. Had the first been destroyed, the allocator could
    // have reused its address and equal pointers would prove nothing.
    void* second = plugin->create_new_module(0);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_NE(first, second) << "two creations must give two instances";
    plugin->destroy_module(first, 0);
    plugin->destroy_module(second, 0);
}

TEST_F(PluginEntryPoints, OtherIndicesCreateNothingAndObtainNoStorage)
{
    REQUIRE_PLUGIN(plugin);
    // Values on both sides of 0, so that a test for index < 1 or for index >= 0 in place of index
    // == 0 would be caught.
    for (const std::int32_t index : {1, 2, -1, INT32_MAX}) {
        // Counted afresh for each index. A module that was created and deleted again before null
        // was returned would still raise the count.
        const int allocations_before = allocation_probe::allocations();
        EXPECT_EQ(plugin->create_new_module(index), nullptr) << "index " << index;
        EXPECT_EQ(allocation_probe::allocations(), allocations_before)
            << "index " << index << " must not obtain storage";
    }
}

TEST_F(PluginEntryPoints, AllocationFailurePassesOutOfCreateNewModule)
{
    REQUIRE_PLUGIN(plugin);
    // Armed only after the plug-in is loaded, so that the failure meets create_new_module and not
    // the loading.
    allocation_probe::fail_at(1);
    void* module = nullptr;
    // The exception starts in the plug-in and is caught in the test binary, so it has to cross the
    // library boundary. The assignment does not take place, and `module` keeps its null.
    EXPECT_THROW(module = plugin->create_new_module(0), std::bad_alloc);
    EXPECT_EQ(module, nullptr);
}

TEST_F(PluginEntryPoints, DestroyDeletesOnlyWithAModuleAndIndexZero)
{
    REQUIRE_PLUGIN(plugin);
    void* module = plugin->create_new_module(0);
    ASSERT_NE(module, nullptr);
    allocation_probe::watch(module);

    for (const std::int32_t index : {1, -1, 2}) {
        // With a wrong index the call must do nothing, which is why the same module can be passed
        // three times and still be read afterwards.
        plugin->destroy_module(module, index);
        EXPECT_FALSE(allocation_probe::watched_released()) << "destroy_module with index " << index << " released the module";
    }
    // host_int_b is the field to look at because its default is 1; a cleared module would read 0.
    EXPECT_EQ(read<std::int32_t>(module, module_host_int_b), 1) << "the module must still be intact";

    // Counts every release, because a null module has no address that could be watched.
    const int releases_before = allocation_probe::releases();
    plugin->destroy_module(nullptr, 0);
    EXPECT_EQ(allocation_probe::releases(), releases_before) << "destroy_module without a module released something";

    plugin->destroy_module(module, 0);
    EXPECT_TRUE(allocation_probe::watched_released()) << "destroy_module(module, 0) must release the module";
}

TEST_F(PluginEntryPoints, FreshModuleHasTheBaseDefaultsAtTheHostsOffsets)
{
    REQUIRE_PLUGIN(plugin);
    void* module = plugin->create_new_module(0);
    ASSERT_NE(module, nullptr);

    EXPECT_EQ(read<std::int32_t>(module, module_host_int_a), 0) << "host_int_a @8";
    EXPECT_EQ(read<std::int32_t>(module, module_host_int_b), 1) << "host_int_b @40";
    // Read as uint8_t and not as bool, so that a byte that is neither 0 nor 1 gives a plain
    // mismatch; such a byte is not a valid bool.
    EXPECT_EQ(read<std::uint8_t>(module, module_ready), 0) << "ready @44 must start false";
    EXPECT_EQ(read<std::uint8_t>(module, module_host_flag_a), 0) << "host_flag_a @45";
    EXPECT_EQ(read<std::uint8_t>(module, module_host_flag_b), 0) << "host_flag_b @46";
    // The text at 16 and the array of texts at 48 share one record layout, so the same checks
    // serve both.
    for (const std::size_t at : {module_host_text, module_host_texts}) {
        const array_view a = read_array(module, at);
        EXPECT_EQ(a.allocated, 0u) << "array @" << at << " must be empty";
        EXPECT_EQ(a.used, 0u) << "array @" << at;
        EXPECT_EQ(a.storage, nullptr) << "array @" << at << " must have no storage";
        EXPECT_EQ(a.increment, 100) << "array @" << at;
        EXPECT_EQ(a.spare_value, 0) << "array @" << at;
    }
    plugin->destroy_module(module, 0);
}

// Falls back to the mangled name when demangling fails. __cxa_demangle returns a malloc block, so
// it is copied first and then given to std::free, which accepts the null of a failed call.
std::string demangled(const char* mangled)
{
    int status = 0;
    char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string result = status == 0 ? plain : mangled;
    std::free(plain);
    return result;
}

// The dispatch table's type information: the tunnel derives by single, non-virtual inheritance
// at offset 0 from a base named qel_module, which has no base of its own.
TEST_F(PluginEntryPoints, ModuleBaseCarriesTypeInformationNamedQelModule)
{
    REQUIRE_PLUGIN(plugin);
    void* module = plugin->create_new_module(0);
    ASSERT_NE(module, nullptr);
    // The vptr points at the first function slot. The two words in front of it hold the offset to
    // the top of the object, at -2, and the type information, at -1.
    void* const* table = read<void* const*>(module, 0);
    const auto offset_to_top = reinterpret_cast<std::intptr_t>(table[-2]);
    const auto* most_derived = static_cast<const std::type_info*>(table[-1]);

    EXPECT_EQ(offset_to_top, 0) << "a module pointer must be the address of the whole object";
    // The ABI uses this descriptor class only for a single public, non-virtual base at offset 0,
    // so the cast checks the whole shape of the inheritance at once.
    const auto* single = dynamic_cast<const abi::__si_class_type_info*>(most_derived);
    ASSERT_NE(single, nullptr) << demangled(most_derived->name()) << " must derive by single inheritance";
    const abi::__class_type_info* base = single->__base_type;
    EXPECT_EQ(demangled(base->name()), "qel_module");
    // A class without bases is described by plain __class_type_info. The two classes derived from
    // it cover single inheritance and all other kinds, so both casts must fail.
    EXPECT_EQ(dynamic_cast<const abi::__si_class_type_info*>(base), nullptr) << "qel_module must have no base class";
    EXPECT_EQ(dynamic_cast<const abi::__vmi_class_type_info*>(base), nullptr) << "qel_module must have no base class";
    plugin->destroy_module(module, 0);
}

} // namespace
