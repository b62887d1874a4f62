// SPDX-License-Identifier: MIT
// The module object, its descriptor texts and the parameters it creates.
#include "tunnel_rig.h"

#include "loading/param_lists.h"
#include "qel_module_descriptor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks the module without preparing it or drawing a frame: its zeroed start, the layout of its
// members, the descriptor texts and the parameters it creates. The first three tests use a bare
// module. The next two go through a rig, whose parameter lists are already filled when the test
// body starts. The last one calls create_parameters on its own lists, and so also has to delete
// what they hold.
std::string as_string(const qel_text& text)
{
    // A null storage pointer is replaced by an empty literal, because std::string must not be
    // built from null. The length is passed explicitly, so the text is read by its count and not
    // up to a terminator.
    return std::string(text.chars.storage == nullptr ? "" : text.chars.storage, text.length());
}

// Compares by value: a negative zero counts as zero, while a NaN component makes the result false.
// A count of 0 gives true.
bool all_zero(const qel_vec3* v, int count)
{
    for (int i = 0; i < count; ++i)
        if (v[i].x != 0.0f || v[i].y != 0.0f || v[i].z != 0.0f)
            return false;
    return true;
}

// Turns a member's address into an integer, so that members of different types can be ordered and
// their distance taken in bytes.
template <typename T>
std::uintptr_t address(const T& member)
{
    return reinterpret_cast<std::uintptr_t>(&member);
}

} // namespace

TEST(TunnelDeclaration, FreshInstanceHoldsZeroArraysAnEmptyPathAndIsNotReady)
{
    // Held on the heap because the three arrays of 1000 vectors lie inside the object and make it
    // large.
    auto module = std::make_unique<qel_module_dorvalen_tunnel>();
    EXPECT_TRUE(all_zero(module->path_points, 1000)) << "path_points not all zero after construction";
    EXPECT_TRUE(all_zero(module->ring_up, 1000)) << "ring_up not all zero after construction";
    EXPECT_TRUE(all_zero(module->ring_side, 1000)) << "ring_side not all zero after construction";
    EXPECT_EQ(module->path.control_points.used_count(), 0u) << "path has control points before prepare";
    EXPECT_FALSE(module->ready) << "ready is set before create_parameters";
    EXPECT_EQ(module->display_list, 0u) << "display list named before prepare";
}

TEST(TunnelDeclaration, MembersFollowTheDeclaredOrderWithTheArraysInsideTheObject)
{
    qel_module_dorvalen_tunnel module;
    const std::uintptr_t order[] = {
        address(module.render_in), address(module.position), address(module.trans_position),
        address(module.tex0), address(module.tex1), address(module.render_out),
        address(module.path_points), address(module.ring_up), address(module.ring_side),
        address(module.display_list), address(module.path), address(module.matrices_pushed),
    };
    // Starts at 1 because each member is compared with the one before it. The test is strict but
    // allows gaps, so padding passes; the array checks below allow no gap at all.
    for (std::size_t i = 1; i < std::size(order); ++i)
        EXPECT_LT(order[i - 1], order[i]) << "member " << i << " does not follow member " << i - 1;
    EXPECT_EQ(sizeof(module.path_points), 1000 * sizeof(qel_vec3)) << "path_points is not 1000 vectors held in place";
    EXPECT_EQ(address(module.ring_up) - address(module.path_points), 1000 * sizeof(qel_vec3))
        << "ring_up does not follow path_points directly";
    EXPECT_EQ(address(module.ring_side) - address(module.ring_up), 1000 * sizeof(qel_vec3))
        << "ring_side does not follow ring_up directly";
    // render_in is the first of the ordered members, so a higher address than the object's own
    // means that something, the base part, lies before it.
    EXPECT_GT(address(module.render_in), address(module)) << "the module base does not come first";
}

TEST(TunnelDeclaration, DescribeFillsTheFiveTextsAndNothingElse)
{
    qel_module_dorvalen_tunnel module;
    qel_module_descriptor descriptor;
    // Both host fields get recognisable values before the call, so that a describe that clears or
    // overwrites them is noticed afterwards.
    descriptor.host_reserved_text = "host";
    descriptor.host_reserved_word = 77;
    module.describe(descriptor);
    EXPECT_EQ(as_string(descriptor.module_path), "renderers;dorvalen;tunnel");
    EXPECT_EQ(as_string(descriptor.summary), "renders a tunnel");
    EXPECT_EQ(as_string(descriptor.input_spec),
              "render_in:render,position:float,trans_position:float,tex0:texture,tex1:texture");
    EXPECT_EQ(as_string(descriptor.output_spec), "render_out:render");
    EXPECT_EQ(as_string(descriptor.component_kind), "render");
    EXPECT_EQ(as_string(descriptor.host_reserved_text), "host") << "describe touched the host's text";
    EXPECT_EQ(descriptor.host_reserved_word, 77) << "describe touched the host's word";
    EXPECT_FALSE(module.ready) << "describe changed the module";
}

TEST(TunnelDeclaration, CreateParametersMakesFiveInputsAndOneOutputInCreationOrder)
{
    struct expected_param {
        const char* name;
        std::int32_t type_code;
    };
    // This is the order in the parameter list, which differs from the member order and from the
    // input_spec text: render_in comes first in both of those but third here. Code that finds
    // parameters by index depends on this order.
    const expected_param inputs[] = {
        {"position", param_float}, {"trans_position", param_float}, {"render_in", param_render},
        {"tex0", param_texture}, {"tex1", param_texture},
    };
    tunnel_rig rig;
    auto& module = rig.module();
    EXPECT_TRUE(module.ready) << "create_parameters did not set ready";
    // The counts are asserted, not just expected, because the loop and the lines after it index
    // storage directly and would read past a shorter list.
    ASSERT_EQ(rig.inputs().params.used_count(), 5u) << "input list does not hold five parameters";
    ASSERT_EQ(rig.outputs().params.used_count(), 1u) << "output list does not hold one parameter";
    for (std::size_t i = 0; i < std::size(inputs); ++i) {
        const qel_module_param_abs* param = rig.inputs().params.storage[i];
        EXPECT_EQ(as_string(param->name), inputs[i].name) << "input " << i;
        EXPECT_EQ(param->type_code, inputs[i].type_code) << "input " << inputs[i].name;
        EXPECT_FALSE(param->creation_flag_1) << "input " << inputs[i].name;
        EXPECT_FALSE(param->creation_flag_2) << "input " << inputs[i].name;
    }
    const qel_module_param_abs* output = rig.outputs().params.storage[0];
    EXPECT_EQ(as_string(output->name), "render_out");
    EXPECT_EQ(output->type_code, param_render);
    EXPECT_FALSE(output->creation_flag_1 || output->creation_flag_2) << "render_out created with a flag";

    // the members point at the parameters of the same name
    EXPECT_EQ(static_cast<qel_module_param_abs*>(module.position), rig.inputs().params.storage[0]);
    EXPECT_EQ(static_cast<qel_module_param_abs*>(module.trans_position), rig.inputs().params.storage[1]);
    EXPECT_EQ(static_cast<qel_module_param_abs*>(module.render_in), rig.inputs().params.storage[2]);
    EXPECT_EQ(static_cast<qel_module_param_abs*>(module.tex0), rig.inputs().params.storage[3]);
    EXPECT_EQ(static_cast<qel_module_param_abs*>(module.tex1), rig.inputs().params.storage[4]);
    EXPECT_EQ(static_cast<qel_module_param_abs*>(module.render_out), output);
}

TEST(TunnelDeclaration, ParametersStartWithTheirFirstValues)
{
    tunnel_rig rig;
    auto& module = rig.module();
    struct valued {
        const char* name;
        qel_module_param_abs* param;
        bool has_value;
    };
    // has_value marks the parameters that are created with a first value. The three without one
    // are the render input and both textures, which stay empty until something is connected or
    // set.
    const valued table[] = {
        {"position", module.position, true},   {"trans_position", module.trans_position, true},
        {"render_in", module.render_in, false}, {"tex0", module.tex0, false},
        {"tex1", module.tex1, false},           {"render_out", module.render_out, true},
    };
    for (const auto& row : table) {
        EXPECT_EQ(row.param->has_value, row.has_value) << row.name << " has_value";
        // A parameter created with a value also starts as changed, and one without a value starts
        // as unchanged, so one column of the table serves both checks.
        EXPECT_EQ(row.param->changed, row.has_value) << row.name << " changed";
    }
    const float zero = 0.0f;
    ASSERT_NE(module.position->current_value(), nullptr);
    // Compared by bytes because -0.0f == 0.0f is true; only the bit pattern tells the two zeros
    // apart.
    EXPECT_EQ(std::memcmp(module.position->current_value(), &zero, sizeof zero), 0) << "position is not +0.0";
    EXPECT_EQ(*module.trans_position->current_value(), 0.5f) << "trans_position is not 0.5";
    EXPECT_EQ(*module.trans_position->mirror_values, 0.5f) << "trans_position's mirror is not 0.5";
    EXPECT_EQ(rig.render_out(), 0) << "render_out is not 0";
    // Parameters without a first value have no arrays at all, so a reader has to check for null
    // before taking a value from them.
    EXPECT_EQ(module.render_in->current_values, nullptr) << "render_in has value arrays";
    EXPECT_EQ(module.tex0->current_values, nullptr) << "tex0 has value arrays";
    EXPECT_EQ(module.tex1->current_values, nullptr) << "tex1 has value arrays";
}

TEST(TunnelDeclaration, DestroysThroughTheBaseWithoutTouchingItsParameters)
{
    qel_param_list inputs, outputs;
    // Held by base pointer on purpose: the delete below then goes through the base's virtual
    // destructor.
    qel_module* module = new qel_module_dorvalen_tunnel();
    module->create_parameters(inputs, outputs);
    delete module;   // the virtual destructor; the parameters must survive it
    ASSERT_EQ(inputs.params.used_count(), 5u);
    // Reads through the pointer kept in the list, which would dangle if the module had deleted its
    // parameters.
    EXPECT_EQ(as_string(inputs.params.storage[1]->name), "trans_position") << "a parameter died with the module";
    // The lists were made here and not by a rig, so the test frees their parameters itself, after
    // the last read.
    qel_delete_params(inputs);
    qel_delete_params(outputs);
}
