// SPDX-License-Identifier: MIT
// Every allocation the framework and the tunnel make on the host's behalf can fail. For each
// operation, each of its allocations in turn is made to fail: the std::bad_alloc must reach the
// caller unchanged, nothing may leak, nothing half-built may be appended, and the objects
// involved must stay usable and destructible. The module's operations run in the loaded
// plug-in, with its own copy of the framework (list growth, texts); the framework types a host
// uses directly run in this program. Plain array growth has its own tests beside the framework's.
#include "allocation_probe.h"
#include "fault_injection.h"
#include "hosted_tunnel.h"

#include "qel_array.h"
#include "qel_module_descriptor.h"
#include "qel_param.h"
#include "qel_text.h"
#include "qel_texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t gl_texture_2d = 0x0DE1;
// Long enough that a text grows twice: blocks of 100, then of 200 characters.
const std::string long_text(150, 'q');
constexpr int array_fill = 100;   // exactly one block's worth: the next element must grow it

const tunnel_plugin& plugin()
{
    std::string error;
    const tunnel_plugin* loaded = load_tunnel_plugin(error);
    if (loaded == nullptr)
        throw std::runtime_error("cannot load " QEL_PLUGIN_FILE ": " + error);
    return *loaded;
}

std::string text_of(const qel_text& text)
{
    return std::string(text.chars.storage == nullptr ? "" : text.chars.storage, text.chars.used);
}

// A text whose growth failed part way holds a prefix of what was being assigned and a sound
// block (storage exactly when allocated, used within it).
void expect_sound_prefix(const qel_text& text, const std::string& source, const std::string& what)
{
    EXPECT_EQ(text.chars.storage == nullptr, text.chars.allocated == 0) << what << ": storage and allocated disagree";
    EXPECT_LE(text.chars.used, text.chars.allocated) << what << ": used beyond the block";
    EXPECT_EQ(text_of(text), source.substr(0, text.chars.used)) << what << ": holds something other than a prefix of the source";
}

template <typename T>
struct array_fields {
    std::uint32_t allocated, used;
    T* storage;
    std::int32_t increment, spare_value;

    explicit array_fields(const qel_array<T>& a)
        : allocated(a.allocated), used(a.used), storage(a.storage), increment(a.increment), spare_value(a.spare_value) {}
    bool operator==(const array_fields&) const = default;
};

struct fault_case {
    const char* name;
    // Allocations the operation makes when none fails, as its growth rules fix them; 0 where
    // only "at least one" is fixed.
    int allocations;
    bool (*trial)(int k);
};

std::ostream& operator<<(std::ostream& out, const fault_case& c) { return out << c.name; }

// ---- plug-in entry point and module ----

bool create_new_module_trial(int k)
{
    const tunnel_plugin& loaded = plugin();
    qel_module* module = nullptr;
    const bool failed = fails_with_bad_alloc(k, "create_new_module(0)", [&] { module = loaded.create_new_module(0); });
    if (failed) {
        EXPECT_EQ(module, nullptr) << "create_new_module handed out a module although allocation " << k << " failed";
    }
    loaded.destroy_module(module, 0);
    return failed;
}

struct expected_param {
    const char* name;
    std::int32_t type_code;
};
const expected_param tunnel_inputs[] = {
    {"position", param_float}, {"trans_position", param_float}, {"render_in", param_render},
    {"tex0", param_texture}, {"tex1", param_texture},
};
const expected_param tunnel_outputs[] = {{"render_out", param_render}};

// The first `host_entries` entries are the host's own and untouched; whatever the module
// appended after them is a whole parameter, in creation order.
template <std::size_t N>
void expect_whole_parameters(qel_param_list& list, std::uint32_t host_entries, const expected_param (&expected)[N],
                             bool complete, const char* which)
{
    const std::uint32_t count = list.params.used_count();
    ASSERT_GE(count, host_entries) << which << " list: the host's entries were dropped";
    for (std::uint32_t i = 0; i < host_entries; ++i)
        ASSERT_EQ(list.params.storage[i], nullptr) << which << " list: the host's entry " << i << " was overwritten";
    const std::uint32_t appended = count - host_entries;
    if (complete) {
        EXPECT_EQ(appended, N) << which << " list: wrong number of parameters after create_parameters succeeded";
    }
    ASSERT_LE(appended, N) << which << " list: more parameters than create_parameters creates";
    for (std::uint32_t i = 0; i < appended; ++i) {
        const qel_module_param_abs* param = list.params.storage[host_entries + i];
        ASSERT_NE(param, nullptr) << which << " list: appended entry " << i << " is none";
        EXPECT_EQ(text_of(param->name), expected[i].name) << which << " list: entry " << i << " has the wrong name";
        EXPECT_EQ(param->type_code, expected[i].type_code) << which << " list: entry " << i << " has the wrong type code";
    }
}

// With `host_entries` placeholders in each list, a full list grows inside the plug-in's own
// copy of the array code on the module's first create.
template <std::uint32_t HostEntries>
bool create_parameters_trial(int k)
{
    hosted_tunnel tunnel(plugin());   // built and destroyed within the trial, outside the armed call
    for (std::uint32_t i = 0; i < HostEntries; ++i) {
        tunnel.inputs().params.push(nullptr);   // deleting none is harmless
        tunnel.outputs().params.push(nullptr);
    }
    const bool failed = fails_with_bad_alloc(k, "create_parameters", [&] {
        tunnel.module().create_parameters(tunnel.inputs(), tunnel.outputs());
    });
    expect_whole_parameters(tunnel.inputs(), HostEntries, tunnel_inputs, !failed, "input");
    expect_whole_parameters(tunnel.outputs(), HostEntries, tunnel_outputs, !failed, "output");
    return failed;   // the module and whatever was created are destroyed with `tunnel`
}

// ---- describe: the plug-in's text assignments into the host's descriptor ----

struct descriptor_text {
    const char* field;
    qel_text qel_module_descriptor::*member;
    std::string expected;
};

const descriptor_text descriptor_texts[] = {
    {"module_path", &qel_module_descriptor::module_path, "renderers;dorvalen;tunnel"},
    {"summary", &qel_module_descriptor::summary, "renders a tunnel"},
    {"input_spec", &qel_module_descriptor::input_spec,
     "render_in:render,position:float,trans_position:float,tex0:texture,tex1:texture"},
    {"output_spec", &qel_module_descriptor::output_spec, "render_out:render"},
    {"component_kind", &qel_module_descriptor::component_kind, "render"},
};

bool describe_trial(int k)
{
    hosted_tunnel tunnel(plugin());
    qel_module_descriptor& descriptor = tunnel.descriptor();
    const bool failed = fails_with_bad_alloc(k, "describe", [&] { tunnel.module().describe(descriptor); });
    if (failed) {
        for (const descriptor_text& d : descriptor_texts)
            expect_sound_prefix(descriptor.*d.member, d.expected, std::string("describe, ") + d.field);
        tunnel.module().describe(descriptor);   // a host may simply ask again
    }
    for (const descriptor_text& d : descriptor_texts)
        EXPECT_EQ(text_of(descriptor.*d.member), d.expected) << "describe (allocation " << k << " failed before) wrote the wrong " << d.field;
    return failed;
}

// ---- qel_param_list::create ----

template <std::uint32_t Code, int Prefill>
bool create_trial(int k)
{
    qel_param_list list;
    for (int i = 0; i < Prefill; ++i)
        list.params.push(nullptr);   // placeholders, never dereferenced
    const array_fields<qel_module_param_abs*> before(list.params);
    qel_module_param_abs* made = nullptr;
    const bool failed = fails_with_bad_alloc(k, "create", [&] { made = list.create(Code, "a_parameter", true, false); });
    if (failed) {
        EXPECT_EQ(made, nullptr) << "create returned a parameter although allocation " << k << " failed";
        EXPECT_TRUE(array_fields(list.params) == before) << "a failed create changed the list (allocation " << k << ")";
    } else {
        EXPECT_EQ(list.params.used_count(), std::uint32_t(Prefill + 1)) << "create did not append exactly one parameter";
        EXPECT_EQ(list.params.storage[Prefill], made) << "the appended entry is not the returned parameter";
    }
    delete made;
    return failed;
}

// ---- qel_module_param::set_value ----

// A failed first set_value leaves the parameter without a value; its three arrays exist
// together or not at all (a texture's copy can fail after they were obtained, and the
// parameter keeps them for the next set_value).
template <typename Param>
void expect_no_value(const Param& param, const char* what)
{
    EXPECT_FALSE(param.has_value) << what << ": has_value set by a failed first set_value";
    EXPECT_FALSE(param.changed) << what << ": changed set by a failed first set_value";
    const bool current = param.current_values != nullptr;
    EXPECT_EQ(param.default_values != nullptr, current) << what << ": default_values and current_values disagree";
    EXPECT_EQ(param.mirror_values != nullptr, current) << what << ": mirror_values and current_values disagree";
}

template <typename Param>
void expect_no_arrays(const Param& param, const char* what)
{
    expect_no_value(param, what);
    EXPECT_EQ(param.current_values, nullptr) << what << ": current_values left by a failed first set_value";
}

template <typename Param, int Index>
bool first_set_value_trial(int k)
{
    using value_type = std::remove_pointer_t<decltype(Param::current_values)>;
    Param param("a_parameter");
    const value_type value = value_type(Index + 2);
    const bool failed = fails_with_bad_alloc(k, "set_value", [&] { param.set_value(value, Index); });
    if (failed) {
        expect_no_arrays(param, "set_value");
        param.set_value(value, Index);   // still usable
    }
    EXPECT_EQ(param.current_values[Index], value) << "set_value after a failed one did not store the value";
    EXPECT_TRUE(param.has_value) << "set_value did not set has_value";
    return failed;
}

qel_texture labelled_texture(std::uint32_t gl_name, const char* label)
{
    qel_texture texture(gl_name, gl_texture_2d);
    texture.label = label;
    return texture;
}

bool first_texture_set_value_trial(int k)
{
    const qel_texture value = labelled_texture(7, "detail");
    qel_param_texture param("tex");
    const bool failed = fails_with_bad_alloc(k, "texture set_value", [&] { param.set_value(value, 0); });
    if (failed) {
        expect_no_value(param, "texture set_value");
        EXPECT_EQ(param.current_value(), nullptr) << "texture set_value: a failed first set_value left a value to read";
        param.set_value(value, 0);
    }
    EXPECT_EQ(param.current_value()->texture_info.gl_name, 7u) << "texture set_value after a failed one did not store the name";
    EXPECT_EQ(text_of(param.current_value()->label), "detail") << "texture set_value after a failed one did not copy the label";
    return failed;
}

// Replacing a value copies into existing elements; a failure part way must leave them
// destructible and replaceable.
bool second_texture_set_value_trial(int k)
{
    const qel_texture first = labelled_texture(7, "first");
    const qel_texture second = labelled_texture(8, long_text.c_str());
    qel_param_texture param("tex");
    param.set_value(first, 0);
    const bool failed = fails_with_bad_alloc(k, "second texture set_value", [&] { param.set_value(second, 0); });
    if (failed)
        param.set_value(second, 0);
    EXPECT_EQ(param.current_value()->texture_info.gl_name, 8u) << "replacing a texture value after a failure did not store the name";
    EXPECT_EQ(text_of(param.current_value()->label), long_text) << "replacing a texture value after a failure did not copy the label";
    return failed;
}

// ---- texture handle ----

bool texture_construction_trial(int k)
{
    return fails_with_bad_alloc(k, "qel_texture(name, target)", [] { qel_texture texture(5, gl_texture_2d); });
}

bool texture_copy_trial(int k)
{
    const qel_texture source = labelled_texture(5, long_text.c_str());
    return fails_with_bad_alloc(k, "qel_texture copy", [&] {
        qel_texture copy(source);
        qel_texture assigned;
        assigned = source;
    });
}

// ---- texts ----

bool assign_string_trial(int k)
{
    qel_text text("old contents");
    const bool failed = fails_with_bad_alloc(k, "text = string", [&] { text = long_text.c_str(); });
    if (failed) {
        expect_sound_prefix(text, long_text, "text = string");
        text = long_text.c_str();
    }
    EXPECT_EQ(text_of(text), long_text) << "assigning a string after a failed assignment gave the wrong text";
    return failed;
}

bool assign_text_trial(int k)
{
    const qel_text source(long_text.c_str());
    qel_text text("old contents");
    const bool failed = fails_with_bad_alloc(k, "text = text", [&] { text = source; });
    EXPECT_EQ(text_of(source), long_text) << "a failed text assignment changed its source";
    if (failed) {
        expect_sound_prefix(text, long_text, "text = text");
        text = source;
    }
    EXPECT_EQ(text_of(text), long_text) << "assigning a text after a failed assignment gave the wrong text";
    return failed;
}

bool copy_text_trial(int k)
{
    const qel_text source(long_text.c_str());
    return fails_with_bad_alloc(k, "qel_text(text)", [&] { qel_text copy(source); });
}

class AllocationFailure : public ::testing::TestWithParam<fault_case> {
protected:
    // Loading the plug-in allocates for good; that must happen before any trial counts.
    void SetUp() override
    {
        std::string error;
        ASSERT_NE(load_tunnel_plugin(error), nullptr) << "cannot load " QEL_PLUGIN_FILE ": " << error;
        allocation_probe::start();
    }
    void TearDown() override { allocation_probe::stop(); }
};

TEST_P(AllocationFailure, ReachesTheCallerAndLeavesEverythingSound)
{
    const fault_case& c = GetParam();
    const int allocations = fail_each_allocation(c.name, c.trial);
    if (HasFailure())
        return;
    if (c.allocations > 0) {
        EXPECT_EQ(allocations, c.allocations) << c.name << ": allocation count differs from what its growth rules make";
    } else {
        EXPECT_GE(allocations, 1) << c.name << ": made no allocation, so no failure was injected";
    }
}

// Allocation counts: a parameter is one block, its name one more, and the list's first push
// (or its growth past 100) one more; a text of 150 characters obtains 100 and then 200; a
// module is one block, its path and texts still empty.
const fault_case cases[] = {
    {"create_new_module", 1, create_new_module_trial},
    {"create_parameters", 0, create_parameters_trial<0>},
    {"create_parameters_into_full_lists", 0, create_parameters_trial<array_fill>},
    {"describe", 0, describe_trial},
    {"create_int_in_empty_list", 3, create_trial<param_int, 0>},
    {"create_render_in_empty_list", 3, create_trial<param_render, 0>},
    {"create_float3_in_empty_list", 3, create_trial<param_float3, 0>},
    {"create_texture_in_empty_list", 3, create_trial<param_texture, 0>},
    {"create_float_in_empty_list", 3, create_trial<param_float, 0>},
    {"create_float4_in_empty_list", 3, create_trial<param_float4, 0>},
    {"create_float_in_full_list", 3, create_trial<param_float, array_fill>},
    {"create_texture_in_full_list", 3, create_trial<param_texture, array_fill>},
    {"set_value_int", 3, first_set_value_trial<qel_param_int, 0>},
    {"set_value_render", 3, first_set_value_trial<qel_param_render, 0>},
    {"set_value_float3", 3, first_set_value_trial<qel_param_float3, 2>},
    {"set_value_float", 3, first_set_value_trial<qel_param_float, 0>},
    {"set_value_float4", 3, first_set_value_trial<qel_param_float4, 3>},
    {"set_value_texture_first", 0, first_texture_set_value_trial},
    {"set_value_texture_again", 0, second_texture_set_value_trial},
    {"texture_construction", 1, texture_construction_trial},
    {"texture_copy", 0, texture_copy_trial},
    {"text_assign_string", 2, assign_string_trial},
    {"text_assign_text", 2, assign_text_trial},
    {"text_copy_construction", 2, copy_text_trial},
};

INSTANTIATE_TEST_SUITE_P(EachOperation, AllocationFailure, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
