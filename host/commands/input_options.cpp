// SPDX-License-Identifier: MIT
#include "commands/input_options.h"

#include <filesystem>

#include "command_failure.h"
#include "loading/param_spec.h"
#include "loading/text_string.h"
#include "loading/param_visit.h"

namespace {

// int inputs are 32 bits wide in the module.
constexpr long long lowest_int = -2147483648LL;
constexpr long long highest_int = 2147483647LL;

// Only an empty name is refused here; whether the file exists is not looked at.
qel_input_value texture_file(const std::string& input, const std::string& label, const std::string& file)
{
    if (file.empty())
        fail_usage(label + ": the file name is empty");
    return qel_input_value::texture_file(input, label, file);
}

qel_input_value number(const std::string& input, const std::string& label, const qel_float_range& range)
{
    return qel_input_value::number(input, label, range.from, range.to);
}

// A code without a word still gives a readable text, such as "type 99", so messages and lists can
// name an input the host cannot set.
std::string type_text(std::int32_t type_code)
{
    return qel_type_word(type_code).value_or("type " + std::to_string(type_code));
}

// A --set value read by the type of the input it names.
struct set_value_reader {
    // References, not copies: a reader must not outlive the strings it is made from. resolve()
    // makes one as a temporary inside the call that uses it.
    const std::string& name;
    const std::string& label;
    const std::string& text;

    // qel_visit_param() picks the overload by the input's own type. The one for
    // qel_module_param_abs is the fallback for types without an overload here, and refuses them by
    // type.
    qel_input_value operator()(qel_param_float&) const
    {
        return number(name, label, qel_read_float_range(label, text));
    }
    qel_input_value operator()(qel_param_int&) const
    {
        // The bounds are checked while the value is still a long long; a double then holds any
        // 32-bit integer exactly.
        const qel_integer_range range = qel_read_integer_range(label, text, lowest_int, highest_int);
        return qel_input_value::number(name, label, double(range.from), double(range.to));
    }
    qel_input_value operator()(qel_param_float3&) const { return vector(3); }
    qel_input_value operator()(qel_param_float4&) const { return vector(4); }
    qel_input_value operator()(qel_param_texture&) const { return texture_file(name, label, text); }
    qel_input_value operator()(qel_param_render&) const
    {
        fail_usage(label + ": " + name + " is a render input, which takes what is drawn in the module's "
                   + "child space, not a value; --child chooses it");
    }
    qel_input_value operator()(qel_module_param_abs& param) const
    {
        fail_usage(label + ": " + name + " is an input of " + type_text(param.type_code)
                   + ", which qel-host does not know; --set takes float, int, float3, float4 and texture inputs");
    }

    // Four components are copied whatever the type. For a float3 the reader leaves the fourth at
    // 0, and `components` tells how many count.
    qel_input_value vector(int components) const
    {
        const qel_vector_range range = qel_read_vector_range(label, text, components);
        std::array<double, 4> from{};
        std::array<double, 4> to{};
        for (std::size_t i = 0; i < from.size(); ++i) {
            from[i] = range.from[i];
            to[i] = range.to[i];
        }
        return qel_input_value::vector(name, label, components, from, to);
    }
};

// The child module's session, or a usage failure saying why there is none.
qel_module_session& child_session(qel_scene& scene, const std::string& label, const std::string& command)
{
    if (qel_child_module* child = scene.child_module())
        return child->session();
    // Two causes, two messages: a module without a render input can have no child at all, while
    // one with such an input only lacks the --child option.
    if (!scene.has_child_space())
        fail_usage(label + ": " + scene.session().label() + " has no render input, so it has no child module");
    fail_usage(label + ": there is no child module; give one with --child PLUGIN[:MODULE] (see qel-host " + command
               + " --help)");
}

} // namespace

// Reads the session's parameters as they are now, so they must have been created; with none the
// text is "none", which keeps the messages built on it readable.
std::string qel_input_list(qel_module_session& session)
{
    qel_param_list& inputs = session.inputs();
    std::string list;
    for (std::uint32_t i = 0; i < inputs.params.used_count(); ++i) {
        const qel_module_param_abs* param = inputs.params[i];
        list += (i ? ", " : "") + qel_printable(qel_to_string(param->name)) + " (" + type_text(param->type_code) + ")";
    }
    return list.empty() ? "none" : list;
}

bool qel_input_options::take(qel_command_line& line, const std::string& name)
{
    // Where the command moves position itself, the name falls through to the --set test below and
    // take() returns false, as for an unknown option.
    if (name == "--position" && takes_position) {
        positions = qel_parse_float_range(name, line.take_value());
        // The value is kept twice: in `positions`, where defaults() finds it, and in the list of
        // given values, which keeps the order of the options.
        given_.push_back({number(qel_position_input, name, positions)});
        return true;
    }
    if (name == "--trans-position") {
        trans_position = qel_parse_float(name, line.take_value());
        // One number as both ends holds the input still over the run.
        given_.push_back({qel_input_value::number(qel_tunnel_trans_position_input, name, trans_position, trans_position)});
        return true;
    }
    if (name == "--tex0" || name == "--tex1") {
        given_.push_back({texture_file(name == "--tex0" ? qel_base_texture_input : qel_detail_texture_input, name, line.take_value())});
        return true;
    }
    if (name != "--set")
        return false;
    const std::string text = line.take_value();
    const std::string label = "--set " + text;
    // The first equals sign splits, so the value may contain others: "tex0=a=b.png" names tex0 and
    // the file a=b.png. An empty name is refused; an empty value is left to its reader.
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        fail_usage(label + ": the form is NAME=VALUE, NAME=FROM:TO or NAME=FILE.png (see qel-host " + command
                   + " --help)");
    const std::string input = text.substr(0, equals);
    const std::string value = text.substr(equals + 1);
    // Tested before the names below, so that a child's input called position or tex0 is not taken
    // for the module's own. The sizeof counts the terminator, hence the minus 1.
    if (input.rfind(qel_child_input_prefix, 0) == 0) {
        const std::string child_input = input.substr(sizeof qel_child_input_prefix - 1);
        if (child_input.empty())
            fail_usage(label + ": the form is child.NAME=VALUE, NAME an input of the child module");
        // The zeros only hold the place: this entry carries the name, label and target, and
        // resolve() reads the text once the input's type is known.
        given_.push_back({qel_input_value::number(child_input, label, 0.0, 0.0).for_child(), false, value});
        return true;
    }
    // Read at once, not in resolve(), so that `positions` follows it and a malformed range is
    // refused before a module is needed.
    if (input == qel_position_input) {
        if (!takes_position)
            fail_usage(label + ": " + command + " moves position itself");
        positions = qel_read_float_range(label, value);
        given_.push_back({number(qel_position_input, label, positions)});
        return true;
    }
    // A range goes past this block where ranges are allowed: it is read later by the input's type,
    // and `trans_position` keeps its value. Where they are not, "5:7" comes in and is refused, but
    // "5:5" holds one value and passes.
    if (input == qel_tunnel_trans_position_input && (!trans_position_ranges || value.find(':') == std::string::npos)) {
        const qel_float_range range = qel_read_float_range(label, value);
        if (range.from != range.to)
            fail_usage(label + ": " + command + "'s keys move trans_position; give one value");
        trans_position = range.from;
        given_.push_back({number(qel_tunnel_trans_position_input, label, range)});
        return true;
    }
    if (input == qel_base_texture_input || input == qel_detail_texture_input) {
        given_.push_back({texture_file(input, label, value)});
        return true;
    }
    // Any other name may be of any type, so it waits for resolve() with its text unread.
    given_.push_back({qel_input_value::number(input, label, 0.0, 0.0), false, value});
    return true;
}

// The empty label marks a value the user did not give; qel_flight_time::positions() relies on it
// to let a speed override the default's TO. Called after take(), this list already carries the
// last position and trans_position taken there.
std::vector<qel_input_value> qel_input_options::defaults() const
{
    constexpr auto if_present = qel_input_need::if_present;
    return {
        qel_input_value::builtin_texture(qel_base_texture_input, "", qel_builtin_picture::base),
        qel_input_value::builtin_texture(qel_detail_texture_input, "", qel_builtin_picture::detail),
        qel_input_value::number(qel_tunnel_trans_position_input, "", trans_position, trans_position, if_present),
        // A command that moves position itself sets it before each frame: it starts held at 0.
        takes_position ? qel_input_value::number(qel_position_input, "", positions.from, positions.to, if_present)
                       : qel_input_value::number(qel_position_input, "", 0.0, 0.0, if_present),
    };
}

std::vector<qel_input_value> qel_input_options::resolve(qel_scene& scene) const
{
    // Anything given comes after the defaults and takes their place.
    std::vector<qel_input_value> values = defaults();
    // Given order is kept because a later value for the same input is meant to win. Short forms
    // were read in take() and pass through unchanged.
    for (const given_value& given : given_) {
        if (given.typed) {
            values.push_back(given.value);
            continue;
        }
        const std::string& name = given.value.name;
        const std::string& label = given.value.label;
        const bool for_child = given.value.target == qel_input_target::child;
        // Asked for only when a child value turns up, so a run without one never fails for the
        // lack of a child module.
        qel_module_session& session = for_child ? child_session(scene, label, command) : scene.session();
        qel_module_param_abs* param = session.find_input(name);
        if (param == nullptr)
            fail_usage(label + ": " + session.label() + " has no input named \"" + qel_printable(name)
                       + "\"; its inputs are " + qel_input_list(session));
        // Comes after the lookup, so a child that has no position input gets the message listing
        // its inputs instead.
        if (for_child && name == qel_position_input)
            fail_usage(label + ": the child module's position follows the module's");
        // The reader builds a value for the module itself, so the child target has to be set again
        // on the result.
        const qel_input_value value = qel_visit_param(*param, set_value_reader{name, label, given.text});
        values.push_back(for_child ? value.for_child() : value);
    }
    return values;
}

std::vector<std::pair<std::string, std::string>> qel_input_options::files() const
{
    std::vector<std::pair<std::string, std::string>> found;
    for (const given_value& given : given_) {
        // A --set label already holds the file name; a short form's label is the option alone, so
        // "--tex0" becomes "--tex0 t.png". An untyped text may be a number or a vector, so it
        // counts as a file only if a regular file of that name exists: "--set size=12" is listed
        // only where a file called 12 is there.
        if (given.typed && given.value.kind == qel_input_value::form::texture_file)
            found.push_back({given.value.label + (given.value.label.rfind("--set", 0) == 0 ? "" : " " + given.value.file),
                             given.value.file});
        else if (!given.typed && !given.text.empty() && std::filesystem::is_regular_file(given.text))
            found.push_back({given.value.label, given.text});
    }
    return found;
}
