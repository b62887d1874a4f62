// SPDX-License-Identifier: MIT
// qel_module's constructor and the defaults of its seventeen operations, called directly on a
// base-class instance (the tunnel overrides some of them; see plugin_dispatch_test.cpp for the
// host's view through the dispatch table).
#include "qel_module.h"
#include "qel_module_descriptor.h"
#include "qel_param.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Builds the string from exactly `used` characters, so comparisons do not depend on a terminating
// zero.
std::string as_string(const qel_text& t)
{
    return std::string(t.chars.storage, t.chars.used);
}

void expect_empty_without_storage(const qel_array<char>& a, const char* what)
{
    EXPECT_EQ(a.allocated, 0u) << what;
    EXPECT_EQ(a.used, 0u) << what;
    EXPECT_EQ(a.storage, nullptr) << what;
    EXPECT_EQ(a.increment, 100) << what;
}

TEST(QelModule, ConstructorSetsTheDocumentedDefaults)
{
    const qel_module m;
    EXPECT_EQ(m.host_int_a, 0);
    EXPECT_EQ(m.host_int_b, 1);
    EXPECT_FALSE(m.ready);
    EXPECT_FALSE(m.host_flag_a);
    EXPECT_FALSE(m.host_flag_b);
    expect_empty_without_storage(m.host_text.chars, "host_text must be empty");
    EXPECT_EQ(m.host_texts.allocated, 0u) << "host_texts must be empty";
    EXPECT_EQ(m.host_texts.used, 0u);
    EXPECT_EQ(m.host_texts.storage, nullptr);
    EXPECT_EQ(m.host_texts.increment, 100);
}

TEST(QelModule, SetHostValueStoresTheLastValue)
{
    qel_module m;
    // Two different values show that a later call replaces the earlier one; adding them would give
    // 16, ignoring the second would leave 7.
    m.set_host_value(7);
    EXPECT_EQ(m.host_value, 7);
    m.set_host_value(9);
    EXPECT_EQ(m.host_value, 9);
}

TEST(QelModule, ResultDefaults)
{
    qel_module m;
    EXPECT_TRUE(m.prepare());
    EXPECT_TRUE(m.begin_render());
    // Null is passed to both queries, so the defaults must answer without reading any host data.
    EXPECT_FALSE(m.host_query_flag(nullptr));
    const qel_text t = m.host_query_text(nullptr);
    expect_empty_without_storage(t.chars, "host_query_text must return an empty text without storage");
}

// Every default that is documented to do nothing must leave the module's fields as they were.
TEST(QelModule, DoNothingDefaultsLeaveTheModuleUnchanged)
{
    qel_module m;
    // Contents that differ from the constructor's are set first, so a default that cleared or
    // reset a field would be noticed.
    m.host_text = "kept";
    // Writing element 2 of the empty array raises `used` to 3, the count expected again after the
    // calls.
    m.host_texts[2] = "kept too";
    m.host_value = 5;
    int host_data = 0;

    m.host_hook_a(&host_data);
    m.host_hook_b(&host_data);
    m.host_hook_c(&host_data);
    m.host_hook_d(&host_data);
    m.host_hook_e(&host_data);
    m.host_hook_f(&host_data);
    m.host_hook_g(&host_data);
    m.host_hook_h(&host_data);
    m.host_hook_i(&host_data);
    m.end_render();
    // The results are dropped here because ResultDefaults checks them; this test looks only at
    // side effects.
    m.prepare();
    m.begin_render();
    m.host_query_flag(&host_data);
    m.host_query_text(&host_data);

    EXPECT_EQ(m.host_int_a, 0);
    EXPECT_EQ(m.host_int_b, 1);
    EXPECT_FALSE(m.ready) << "no default may set ready";
    EXPECT_FALSE(m.host_flag_a);
    EXPECT_FALSE(m.host_flag_b);
    EXPECT_EQ(as_string(m.host_text), "kept");
    EXPECT_EQ(m.host_texts.used, 3u);
    // Read through `storage`, because operator[] can extend the array, as it did above, and would
    // then hide a lost element.
    EXPECT_EQ(as_string(m.host_texts.storage[2]), "kept too");
    EXPECT_EQ(m.host_value, 5);
    EXPECT_EQ(host_data, 0) << "a default must not write the host's argument";
}

TEST(QelModule, DefaultDescribeAndCreateParametersLeaveTheHostsRecordsAlone)
{
    qel_module m;
    qel_module_descriptor d;
    // The old texts make an overwrite visible. input_spec and output_spec stay empty, so anything
    // written there would raise `used` above 0.
    d.module_path = "old path";
    d.summary = "old summary";
    d.component_kind = "old kind";
    qel_param_list inputs;
    qel_param_list outputs;

    m.describe(d);
    m.create_parameters(inputs, outputs);

    EXPECT_EQ(as_string(d.module_path), "old path");
    EXPECT_EQ(as_string(d.summary), "old summary");
    EXPECT_EQ(d.input_spec.chars.used, 0u);
    EXPECT_EQ(d.output_spec.chars.used, 0u);
    EXPECT_EQ(as_string(d.component_kind), "old kind");
    EXPECT_EQ(inputs.params.used, 0u) << "default create_parameters must create nothing";
    EXPECT_EQ(outputs.params.used, 0u);
    // Stricter than a count of 0: the list must not even have obtained a block.
    EXPECT_EQ(inputs.params.storage, nullptr);
    EXPECT_FALSE(m.ready);
}

} // namespace
