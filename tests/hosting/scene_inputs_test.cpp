// SPDX-License-Identifier: MIT
// The scene's contract for what a front end gives it, in process and without GL: each value
// (or module class, or child) given, and what the scene answers: accepted, or a failure of
// one kind with one message, whole. The front ends' own messages (qel-host's options) are
// tested with them; these are the library's, named by the labels the caller gave.
#include "qel_failure.h"
#include "scene/module_scene.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Runs a table of cases through a real scene: each row holds a plug-in, the values to give it and
// the outcome expected. The builder functions make a row, given() turns it into scene settings,
// makes the scene and hands over the values, and the parameterised test compares the answer with
// the row. The last test keeps one scene alive and calls its setters after the values were given.
// No scene here is started or drawn, so no GL context is needed. The plug-in paths also go into
// the expected messages, which begin with the path when they name a module.
const std::string tunnel = QEL_PLUGIN_FILE;
const std::string echo = QEL_INPUT_ECHO_PLUGIN;   // position, gain, count, tint, corner, pattern, render_in
const std::string quad = QEL_QUAD_PLUGIN;         // position only: no render input
const std::string disagreeing = QEL_DISAGREEING_PLUGIN;

// The number is 1.0 throughout, since the answers turn on the name, the label and the need.
// Required is the default here, so a row about an input that may be absent has to pass if_present
// itself.
qel_input_value number(const std::string& name, const std::string& label,
                       qel_input_need need = qel_input_need::required)
{
    return qel_input_value::number(name, label, 1.0, 1.0, need);
}

// Four numbers are passed whatever the count; components decides which input type is looked for.
// With 3 the refusal speaks of a float3 input, with 4 of a float4 input.
qel_input_value vector(const std::string& name, const std::string& label, int components)
{
    return qel_input_value::vector(name, label, components, {1.0, 1.0, 1.0, 1.0}, {1.0, 1.0, 1.0, 1.0});
}

// The defaults describe the plainest row, module class 0 with the built-in cube as child, so a row
// states only what differs. The name also becomes part of the test's name, so it must be unique in
// the table and hold only letters, digits and underscores.
struct scene_case {
    const char* name = "";
    std::string plugin;
    std::vector<qel_input_value> values;
    std::optional<qel_failure_kind> kind;   // none: the scene takes the values
    std::string message;
    qel_child_kind child = qel_child_kind::cube;
    std::string child_plugin;
    std::int32_t module_index = 0;
};

// Leaves kind unset and message empty, which is exactly what given() returns when nothing is
// thrown.
scene_case accepted(const char* name, const std::string& plugin, std::vector<qel_input_value> values)
{
    scene_case c;
    c.name = name;
    c.plugin = plugin;
    c.values = std::move(values);
    return c;
}

scene_case refused(const char* name, const std::string& plugin, std::vector<qel_input_value> values,
                   qel_failure_kind kind, std::string message)
{
    scene_case c = accepted(name, plugin, std::move(values));
    c.kind = kind;
    c.message = std::move(message);
    return c;
}

// The same with a child module of `plugin` asked for.
scene_case with_child(scene_case c, const std::string& plugin)
{
    // Path and kind change together: given() copies both into the settings, and with the path
    // alone the kind would still be the cube.
    c.child = qel_child_kind::module;
    c.child_plugin = plugin;
    return c;
}

// The same for module class `index`.
scene_case of_class(scene_case c, std::int32_t index)
{
    // The index reaches the scene twice through given(), as the class to make and inside the
    // label, so index 1 gives messages that start with "--module 1: ".
    c.module_index = index;
    return c;
}

// GoogleTest finds this operator by the argument's type and prints a failing row by its name;
// without it the row would be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const scene_case& c)
{
    return out << c.name;
}

// What the scene answers when it is made with the case's settings and given its values.
struct answer {
    std::optional<qel_failure_kind> kind;
    std::string message;
};

// Making the scene and giving it the values share one try block, so a refusal from either step
// comes back the same way. An exception of another type is not caught here and fails the test.
answer given(const scene_case& c)
{
    qel_scene_settings settings;
    settings.plugin_path = c.plugin;
    settings.module_index = c.module_index;
    settings.module_label = "--module " + std::to_string(c.module_index);
    settings.child = c.child;
    settings.child_plugin_path = c.child_plugin;
    settings.child_label = "--child";
    try {
        qel_scene scene(settings);
        scene.set_inputs(c.values);
    } catch (const qel_failure& failure) {
        return {failure.kind(), failure.what()};
    }
    return {};
}

// Gives the empty optional a name of its own, so that acceptance and refusal compare as plain
// words and a mismatch reads as "plugin" against "accepted", not as numbers.
const char* kind_name(std::optional<qel_failure_kind> kind)
{
    if (!kind)
        return "accepted";
    switch (*kind) {
    case qel_failure_kind::bad_request: return "bad_request";
    case qel_failure_kind::plugin: return "plugin";
    case qel_failure_kind::gl: return "gl";
    case qel_failure_kind::file: return "file";
    }
    // Reached only by a value outside the four kinds. The switch has no default, which lets a
    // compiler that checks enum switches warn when a kind is added.
    return "?";
}

class SceneInputs : public testing::TestWithParam<scene_case> {};

TEST_P(SceneInputs, AnswerIsTheKindAndMessageOfTheCase)
{
    const scene_case& c = GetParam();
    const answer got = given(c);
    // Both checks are EXPECT, so a wrong kind does not hide the message that came with it. For an
    // accepted row the message must be empty.
    EXPECT_STREQ(kind_name(got.kind), kind_name(c.kind));
    EXPECT_EQ(got.message, c.message);
}

// Must stay below echo: constants built at run time in one source file are initialised in the
// order they are written.
const std::string echo_module = echo + ": module 0";
constexpr auto if_present = qel_input_need::if_present;

// A single number fits a float or an int input, a vector only the input with its own count of
// components. For a value marked for_child() the lookup moves to the child, so a missing speed is
// reported with echo's module although the scene's plug-in is tunnel. An empty label drops the
// "(needed for ...)" ending. The wrappers go outside refused() or accepted(), as they alter a
// finished row.
INSTANTIATE_TEST_SUITE_P(
    Table, SceneInputs,
    testing::Values(
        accepted("number_for_float_int_and_vectors_for_float3_float4", echo,
                 {number("gain", "g"), number("count", "c"), vector("tint", "t", 3), vector("corner", "k", 4)}),
        accepted("builtin_picture_for_a_texture_input", echo,
                 {qel_input_value::builtin_texture("pattern", "p", qel_builtin_picture::detail, qel_input_need::required)}),
        accepted("a_default_for_an_input_the_module_lacks_is_left_out", echo,
                 {number("speed", "s", if_present), qel_input_value::builtin_texture("tex0", "", qel_builtin_picture::base)}),
        accepted("a_name_given_twice_keeps_the_last", echo, {number("gain", "first"), number("gain", "second")}),
        refused("required_number_the_module_lacks", echo, {number("speed", "--set speed=1")}, qel_failure_kind::plugin,
                echo_module + " has no float or int input speed (needed for --set speed=1)"),
        refused("without_a_label_nothing_is_said_it_was_needed_for", echo, {number("speed", "")},
                qel_failure_kind::plugin, echo_module + " has no float or int input speed"),
        refused("one_number_for_a_float3_input", echo, {number("tint", "t")}, qel_failure_kind::plugin,
                echo_module + " has no float or int input tint (needed for t)"),
        refused("three_numbers_for_a_float4_input", echo, {vector("corner", "k", 3)}, qel_failure_kind::plugin,
                echo_module + " has no float3 input corner (needed for k)"),
        refused("four_numbers_for_a_float_input", echo, {vector("gain", "g", 4)}, qel_failure_kind::plugin,
                echo_module + " has no float4 input gain (needed for g)"),
        refused("a_number_for_a_texture_input", echo, {number("pattern", "p")}, qel_failure_kind::plugin,
                echo_module + " has no float or int input pattern (needed for p)"),
        refused("a_number_for_the_render_input", echo, {number("render_in", "r")}, qel_failure_kind::plugin,
                echo_module + " has no float or int input render_in (needed for r)"),
        refused("a_picture_for_a_float_input", echo,
                {qel_input_value::builtin_texture("gain", "g", qel_builtin_picture::base, qel_input_need::required)},
                qel_failure_kind::plugin, echo_module + " has no texture input gain (needed for g)"),
        refused("a_texture_file_that_is_not_there", echo,
                {qel_input_value::texture_file("pattern", "p", "no-such-picture.png")}, qel_failure_kind::file,
                "no-such-picture.png: cannot open the texture file: No such file or directory"),
        refused("a_child_value_without_a_child_module", tunnel, {number("size", "child.size=1").for_child()},
                qel_failure_kind::bad_request,
                "child.size=1: there is no child module to give size (the child is the built-in cube or nothing)"),
        with_child(refused("a_child_value_for_a_module_without_render_input", quad,
                           {number("gain", "child.gain=1").for_child()}, qel_failure_kind::bad_request,
                           "child.gain=1: " + quad + ": module 0 has no render input, so it has no child module to give gain"),
                   echo),
        with_child(refused("the_child_position", tunnel, {number("position", "child.position=1").for_child()},
                           qel_failure_kind::bad_request, "child.position=1: the child module's position follows the module's"),
                   echo),
        with_child(refused("a_child_value_is_checked_against_the_child", tunnel,
                           {number("speed", "child.speed=1").for_child()}, qel_failure_kind::plugin,
                           echo_module + " has no float or int input speed (needed for child.speed=1)"),
                   echo),
        with_child(accepted("a_child_value_the_child_has", tunnel, {number("gain", "child.gain=1").for_child()}), echo),
        of_class(refused("a_module_class_the_plugin_does_not_offer", tunnel, {}, qel_failure_kind::bad_request,
                         "--module 1: " + tunnel + " offers 1 module class(es), numbered 0 to 0"),
                 1),
        of_class(refused("spec_texts_that_disagree_with_the_parameters", disagreeing, {}, qel_failure_kind::plugin,
                         disagreeing + ": module 1: input_spec entry 2 \"speed:float\": the module created no input "
                                       "parameter named \"speed\""),
                 1)),
    [](const testing::TestParamInfo<scene_case>& info) { return std::string(info.param.name); });

// The live setters name what the scene was not given.
TEST(SceneInputs, LiveSettersRefuseANameTheSceneWasNotGiven)
{
    qel_scene_settings settings;
    settings.plugin_path = echo;
    qel_scene scene(settings);
    // Only gain is given, although the module also has count and pattern. The refusals below
    // therefore depend on what the scene was given, not on what the module offers.
    scene.set_inputs({number("gain", "g")});
    // Does for a single call what given() does for a whole scene; a call that returns normally
    // gives the empty answer, read as "accepted".
    const auto refusal = [&](auto call) -> answer {
        try {
            call();
        } catch (const qel_failure& failure) {
            return {failure.kind(), failure.what()};
        }
        return {};
    };
    const answer slot = refusal([&] { scene.number_slot_of("count"); });
    EXPECT_STREQ(kind_name(slot.kind), "bad_request");
    EXPECT_EQ(slot.message, "the scene was given no input count");
    const answer picture = refusal([&] { scene.set_builtin_texture("pattern", qel_builtin_picture::base); });
    EXPECT_STREQ(kind_name(picture.kind), "bad_request");
    EXPECT_EQ(picture.message, "the scene was given no texture input pattern");
    // The counterpart to the refusals: a setter that refused each name would pass the checks above
    // but fail here.
    EXPECT_STREQ(kind_name(refusal([&] { scene.number_slot_of("gain"); }).kind), "accepted");
}

} // namespace
