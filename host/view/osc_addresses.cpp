// SPDX-License-Identifier: MIT
#include "view/osc_addresses.h"

#include "engine_conventions.h"
#include "loading/param_visit.h"
#include "loading/text_string.h"
#include "view/live_inputs.h"
#include "view/view_controls.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>

namespace {

// Turns the live inputs and six fixed controls into a table of OSC addresses, prints that table as
// help, and checks incoming messages against it. qel_osc_addresses has to run first, as the other
// two public functions work from its result. qel_osc_read matches the path, then the argument
// count and types, then each number's range, and returns an empty string for a good message or the
// text of the refusal. Entries refer to the live list by index, and messages to the table by
// index, so neither may be reordered while those are in use.
constexpr char prefix[] = "/qel/";
// int inputs are 32 bits wide in the module.
constexpr double lowest_int = -2147483648.0;
// Both limits are exact as doubles, so the range test includes them: 2147483647 passes and
// 2147483648 does not.
constexpr double highest_int = 2147483647.0;

// How many arguments an address takes, and the words its refusals and the list use for them.
struct argument_form {
    int count;
    const char* tags;       // as the list shows them
    const char* what;       // as a refusal says them
};

// The count is what qel_osc_read demands, except that pause may also come with no argument. A new
// kind needs a case here, or it falls through to the last line and takes nothing.
argument_form form_of(qel_osc_kind kind)
{
    switch (kind) {
    case qel_osc_kind::number: return {1, "f", "a float (f)"};
    case qel_osc_kind::integer: return {1, "i", "an int (i)"};
    case qel_osc_kind::float3: return {3, "f f f", "three floats (f f f)"};
    case qel_osc_kind::float4: return {4, "f f f f", "four floats (f f f f)"};
    case qel_osc_kind::texture: return {1, "s", "a PNG file's path (s)"};
    case qel_osc_kind::speed: return {1, "f", "a float (f)"};
    case qel_osc_kind::position: return {1, "f", "a float (f)"};
    case qel_osc_kind::pause: return {1, "[i]", "nothing, or 1 or 0 (i)"};
    case qel_osc_kind::child: return {1, "i", "1 or 0 (i)"};
    case qel_osc_kind::fullscreen: return {1, "i", "1 or 0 (i)"};
    case qel_osc_kind::screenshot: return {0, "", "nothing"};
    }
    return {0, "", "nothing"};
}

// The limits in these texts are typed out, while out_of_range compares with qel_view_max_speed and
// qel_tunnel_flight_range; a change to those constants has to be repeated here and in the
// refusals.
const char* meaning_of(qel_osc_kind kind)
{
    switch (kind) {
    case qel_osc_kind::number: return "float input";
    case qel_osc_kind::integer: return "int input";
    case qel_osc_kind::float3: return "float3 input";
    case qel_osc_kind::float4: return "float4 input";
    case qel_osc_kind::texture: return "texture input, given a PNG file";
    case qel_osc_kind::speed: return "the flight's speed, position units a second, -40 to 40";
    case qel_osc_kind::position: return "the flight's position, 0.01 to 89.8, flown on from there";
    case qel_osc_kind::pause: return "pause and go on; 1 pauses, 0 goes on";
    case qel_osc_kind::child: return "the child on (1) or off (0), as the c key";
    case qel_osc_kind::fullscreen: return "fullscreen on (1) or off (0), as the f key";
    case qel_osc_kind::screenshot: return "the s key: the picture as the next free view-NNNN.png";
    }
    return "";
}

// Any of the four is taken wherever a number is wanted, so an int sent to a float address works.
// OSC's true and false tags are not numbers here, and pause refuses them.
bool is_number_tag(char tag)
{
    return tag == LO_FLOAT || tag == LO_DOUBLE || tag == LO_INT32 || tag == LO_INT64;
}

// liblo's arguments point into the message as it came, 4-byte aligned: too little for the
// lo_arg union (which holds 8-byte members), so they are read as bytes, never through it.
template <typename T>
T read_argument(const lo_arg* arg)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(arg), sizeof value);
    return value;
}

// The tag must have passed is_number_tag: the default case reads eight bytes as a 64-bit int
// whatever the tag is.
double number_of(char tag, const lo_arg* arg)
{
    switch (tag) {
    case LO_FLOAT: return double(read_argument<float>(arg));
    case LO_DOUBLE: return read_argument<double>(arg);
    case LO_INT32: return double(read_argument<std::int32_t>(arg));
    default: return double(read_argument<std::int64_t>(arg));
    }
}

std::string shown(double value)
{
    char text[32];
    // Nine significant digits are enough to tell any two floats apart; 0.1 sent as a float shows
    // as 0.100000001.
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// The kind of the address of an input, from its parameter; false for a parameter the scene
// does not set.
bool kind_of(qel_module_param_abs& param, qel_osc_kind& kind)
{
    // Each lambda sets kind and then returns true through the comma operator; when the result is
    // false, kind is left as it was.
    return qel_visit_param(param, qel_param_overloads{[&](qel_param_float&) { return kind = qel_osc_kind::number, true; },
                                                      [&](qel_param_int&) { return kind = qel_osc_kind::integer, true; },
                                                      [&](qel_param_float3&) { return kind = qel_osc_kind::float3, true; },
                                                      [&](qel_param_float4&) { return kind = qel_osc_kind::float4, true; },
                                                      [&](qel_param_texture&) { return kind = qel_osc_kind::texture, true; },
                                                      [](auto&) { return false; }});
}

// Why a number is refused for the address, or nothing.
std::string out_of_range(const qel_osc_address& address, double value)
{
    // This has to come first: comparisons with NaN are false, so the range tests below would let
    // it through.
    if (!std::isfinite(value))
        return "is not a finite number";
    switch (address.kind) {
    case qel_osc_kind::number:
    case qel_osc_kind::float3:
    case qel_osc_kind::float4:
        // A value sent as a double can be finite and still too large for the float input, such as
        // 1e39.
        return std::fabs(value) > double(FLT_MAX) ? "is beyond a float's range" : "";
    case qel_osc_kind::integer:
        // A float argument is accepted for an int input when it is whole: 3.0 passes, 2.5 is
        // refused.
        if (value != std::floor(value) || value < lowest_int || value > highest_int)
            return "is not an int from -2147483648 to 2147483647";
        return "";
    case qel_osc_kind::speed:
        return std::fabs(value) > double(qel_view_max_speed) ? "is beyond the speeds -40 to 40" : "";
    case qel_osc_kind::position:
        return value < qel_tunnel_flight_range.first || value > qel_tunnel_flight_range.last
                   ? "is outside the flight's positions 0.01 to 89.8"
                   : "";
    case qel_osc_kind::pause:
    case qel_osc_kind::child:
    case qel_osc_kind::fullscreen:
        return value == 0.0 || value == 1.0 ? "" : "is neither 1 (on) nor 0 (off)";
    default: return "";
    }
}

} // namespace

std::vector<qel_osc_address> qel_osc_addresses(qel_scene& scene, const std::vector<qel_input_value>& live)
{
    std::vector<qel_osc_address> addresses;
    // The fixed controls have an empty input name, which is how the list tells them from inputs;
    // their index of 0 refers to nothing in live.
    for (const auto& [name, kind] : {std::pair{"speed", qel_osc_kind::speed}, std::pair{"position", qel_osc_kind::position},
                                     std::pair{"pause", qel_osc_kind::pause}, std::pair{"child", qel_osc_kind::child},
                                     std::pair{"fullscreen", qel_osc_kind::fullscreen},
                                     std::pair{"screenshot", qel_osc_kind::screenshot}})
        addresses.push_back({prefix + std::string(name), kind, "", 0});
    for (std::size_t i = 0; i < live.size(); ++i) {
        const qel_input_value& value = live[i];
        if (value.name == qel_position_input)
            continue;
        qel_module_session* session = &scene.session();
        if (value.target == qel_input_target::child) {
            // The child's session can only be asked for when there is a child module, so child
            // values without one get no address.
            if (scene.child_module() == nullptr)
                continue;
            session = &scene.child_module()->session();
        }
        qel_module_param_abs* param = session->find_input(value.name);
        qel_osc_kind kind{};
        if (param == nullptr || !kind_of(*param, kind))
            continue;
        const std::string key = qel_live_input_key(value);
        // When live names an input twice, the first entry keeps the address and its index.
        if (std::any_of(addresses.begin(), addresses.end(),
                        [&](const qel_osc_address& a) { return a.input == key; }))
            continue;
        // The index is the place in live, not in addresses: skipped values and the fixed controls
        // make the two differ.
        addresses.push_back({prefix + key, kind, key, i});
    }
    return addresses;
}

std::string qel_osc_address_list(const std::vector<qel_osc_address>& addresses)
{
    std::string list;
    for (const qel_osc_address& address : addresses) {
        std::string head = address.path + " " + form_of(address.kind).tags;
        // Pads the address and its tags to 32 columns so the meanings line up; a longer head still
        // gets one space after it.
        head.resize(std::max<std::size_t>(head.size() + 1, 32), ' ');
        std::string meaning = meaning_of(address.kind);
        // A match at position 0 means the name starts with the child prefix.
        if (!address.input.empty())
            meaning = (address.input.rfind(qel_child_input_prefix, 0) == 0 ? "the child module's " : "the module's ") + meaning;
        list += "  " + head + meaning + "\n";
    }
    return list;
}

std::string qel_osc_read(const std::vector<qel_osc_address>& addresses, const char* path, const char* types,
                         lo_arg** argv, qel_osc_message& message)
{
    const std::string types_shown = std::string(",") + types;
    const auto found = std::find_if(addresses.begin(), addresses.end(),
                                    [&](const qel_osc_address& a) { return a.path == path; });
    // The path here is the sender's own text, so it goes through qel_echoed_value; later refusals
    // print the table's path instead.
    if (found == addresses.end())
        return qel_echoed_value(path) + " " + types_shown + ": no such address (qel-host view --help-osc lists them)";
    const qel_osc_address& address = *found;
    const argument_form form = form_of(address.kind);
    const int count = int(std::strlen(types));
    // Clears whatever an earlier message left. After a refusal the message may be partly filled,
    // so callers should use it only when the returned string is empty.
    message = qel_osc_message();
    message.address = std::size_t(found - addresses.begin());
    const bool optional_argument = address.kind == qel_osc_kind::pause && count == 0;
    const bool texture = address.kind == qel_osc_kind::texture;
    // The count is settled before any type is looked at, which also keeps the number loop below
    // within four components, the most any form takes.
    bool kinds_match = count == form.count || optional_argument;
    for (int i = 0; kinds_match && i < count; ++i)
        kinds_match = texture ? (types[i] == LO_STRING || types[i] == LO_SYMBOL) : is_number_tag(types[i]);
    if (!kinds_match)
        return address.path + " " + types_shown + ": takes " + form.what;
    if (texture) {
        // A string argument's characters start at the argument's own address, so no lo_arg member
        // is needed to read them.
        message.file = reinterpret_cast<const char*>(argv[0]);
        if (message.file.empty())
            return address.path + " \"\": the file name is empty";
        return "";
    }
    for (int i = 0; i < count; ++i) {
        const double value = number_of(types[i], argv[i]);
        // One bad component refuses the whole message: for 1, NaN, 3 the refusal names component
        // 2.
        const std::string why = out_of_range(address, value);
        if (!why.empty())
            return address.path + " " + shown(value) + ": " + (count > 1 ? "component " + std::to_string(i + 1) + " " : "")
                   + why;
        message.numbers[std::size_t(i)] = value;
    }
    // Tells a bare pause from one sent with 1 or 0, as numbers alone cannot show whether a 0 was
    // sent.
    message.has_argument = count > 0;
    return "";
}
