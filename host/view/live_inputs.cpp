// SPDX-License-Identifier: MIT
#include "view/live_inputs.h"

#include "engine_conventions.h"
#include "loading/param_visit.h"
#include "loading/text_string.h"

#include <algorithm>
#include <optional>

namespace {


// Builds the list of inputs that can be set during a run: the caller's values first, then the
// module's and the child module's remaining inputs at their present values. qel_live_inputs copies
// the given list and runs add_inputs on the module's session, then on the child's if there is one;
// add_inputs skips what is already listed and asks value_of for the rest. Entries are compared by
// key, so a module input and a child input of the same name stay apart.
bool given_already(const std::vector<qel_input_value>& values, const std::string& key)
{
    return std::any_of(values.begin(), values.end(),
                       [&](const qel_input_value& value) { return qel_live_input_key(value) == key; });
}

// The input's value as the module left it, as the scene's list spells it; none for what the
// scene does not set.
std::optional<qel_input_value> value_of(qel_module_param_abs& param, const std::string& name)
{
    // Components past the count stay 0, as do all four when the parameter has no current value: a
    // float3 at 1, 2, 3 gives {1, 2, 3, 0}.
    const auto number = [&](int components, const float* values) {
        std::array<double, 4> now{};
        for (int i = 0; values != nullptr && i < components; ++i)
            now[std::size_t(i)] = double(values[i]);
        return qel_input_value::vector(name, "", components, now, now, qel_input_need::if_present);
    };
    return qel_visit_param(
        param, qel_param_overloads{
                   [&](qel_param_float& p) -> std::optional<qel_input_value> { return number(1, p.current_value()); },
                   [&](qel_param_float3& p) -> std::optional<qel_input_value> { return number(3, p.current_value()); },
                   [&](qel_param_float4& p) -> std::optional<qel_input_value> { return number(4, p.current_value()); },
                   [&](qel_param_int& p) -> std::optional<qel_input_value> {
                       const int* value = p.current_value();
                       const double now = value != nullptr ? double(*value) : 0.0;
                       return qel_input_value::number(name, "", now, now, qel_input_need::if_present);
                   },
                   [&](qel_param_texture&) -> std::optional<qel_input_value> {
                       return qel_input_value::own_texture(name, "", qel_input_need::if_present);
                   },
                   [](auto&) -> std::optional<qel_input_value> { return std::nullopt; }});
}

void add_inputs(qel_module_session& session, bool child, const std::vector<qel_input_value>& given,
                std::vector<qel_input_value>& values)
{
    qel_param_list& inputs = session.inputs();
    for (std::uint32_t i = 0; i < inputs.params.used_count(); ++i) {
        qel_module_param_abs* param = inputs.params[i];
        const std::string name = qel_to_string(param->name);
        // Position is skipped in both sessions, the two texture names only in the child's, so the
        // module's own inputs of those names are still added.
        if (name == qel_position_input || (child && (name == qel_base_texture_input || name == qel_detail_texture_input)))
            continue;
        const std::string key = child ? qel_child_input_prefix + name : name;
        // Checking values too means a name that turns up twice in one session is added once.
        if (given_already(given, key) || given_already(values, key))
            continue;
        // value_of takes the bare name, not the key: qel_live_input_key adds the prefix itself for
        // a child's value.
        if (std::optional<qel_input_value> value = value_of(*param, name))
            values.push_back(child ? value->for_child() : *value);
    }
}

} // namespace

std::string qel_live_input_key(const qel_input_value& value)
{
    return value.target == qel_input_target::child ? qel_child_input_prefix + value.name : value.name;
}

std::vector<qel_input_value> qel_live_inputs(qel_scene& scene, const std::vector<qel_input_value>& given)
{
    std::vector<qel_input_value> values = given;
    add_inputs(scene.session(), false, given, values);
    if (qel_child_module* child = scene.child_module())
        add_inputs(child->session(), true, given, values);
    return values;
}
