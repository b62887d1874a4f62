// SPDX-License-Identifier: MIT
// A host may give up on a module at any point before its first frame; destroying it then must
// release everything the module obtained, with no GL context involved.
#include "allocation_probe.h"
#include "hosted_tunnel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

enum class declared_up_to { nothing, describe, create_parameters };

struct teardown_case {
    const char* name;
    declared_up_to steps;
};

// Printed in the test's name: the case's name, not the bytes of its pointer.
void PrintTo(const teardown_case& c, std::ostream* out)
{
    *out << c.name;
}

class ModuleTeardown : public ::testing::TestWithParam<teardown_case> {
protected:
    void SetUp() override { allocation_probe::start(); }
    void TearDown() override { allocation_probe::stop(); }
};

TEST_P(ModuleTeardown, DestroyModuleBeforePrepareReleasesEverything)
{
    std::string error;
    const tunnel_plugin* plugin = load_tunnel_plugin(error);
    ASSERT_NE(plugin, nullptr) << "cannot load " QEL_PLUGIN_FILE ": " << error;

    const auto live_before = allocation_probe::live_blocks();
    const auto allocations_before = allocation_probe::allocations();
    {
        hosted_tunnel tunnel(*plugin);
        if (GetParam().steps != declared_up_to::nothing)
            tunnel.module().describe(tunnel.descriptor());
        if (GetParam().steps == declared_up_to::create_parameters)
            tunnel.module().create_parameters(tunnel.inputs(), tunnel.outputs());
    }   // destroy_module, then the host deletes its parameters, lists and descriptor
    EXPECT_GT(allocation_probe::allocations(), allocations_before) << "the module was built without any allocation being seen";
    EXPECT_EQ(allocation_probe::live_blocks(), live_before)
        << "destroying a module that was never prepared left blocks behind (after " << GetParam().name << ")";
}

const teardown_case cases[] = {
    {"construction", declared_up_to::nothing},
    {"describe", declared_up_to::describe},
    {"create_parameters", declared_up_to::create_parameters},
};

INSTANTIATE_TEST_SUITE_P(After, ModuleTeardown, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
