// SPDX-License-Identifier: MIT
// The one dispatch on a parameter's type code: qel_visit_param(param, visitor) calls the
// visitor with the parameter as its own type (qel_param_int&, qel_param_render&,
// qel_param_float3&, qel_param_texture&, qel_param_float&, qel_param_float4&), or, for a code
// outside the framework's table, with qel_module_param_abs& itself. A visitor is any callable
// taking each of these; a template call operator catches the types it has nothing to do for.
// Every overload returns the same type, which qel_visit_param returns.
//
// Thread: any; it only reads the type code.
#pragma once

#include "qel_param.h"

#include <utility>

template <typename Visitor>
auto qel_visit_param(qel_module_param_abs& param, Visitor&& visitor)
    -> decltype(visitor(std::declval<qel_param_float&>()))
{
    switch (param.type_code) {
    case param_int: return visitor(static_cast<qel_param_int&>(param));
    case param_render: return visitor(static_cast<qel_param_render&>(param));
    case param_float3: return visitor(static_cast<qel_param_float3&>(param));
    case param_texture: return visitor(static_cast<qel_param_texture&>(param));
    case param_float: return visitor(static_cast<qel_param_float&>(param));
    case param_float4: return visitor(static_cast<qel_param_float4&>(param));
    default: return visitor(param);
    }
}

// A visitor made of lambdas, one a type: qel_visit_param(p, qel_param_overloads{
//     [](qel_param_float& f) { ... }, [](auto&) {} }).
template <typename... Calls>
struct qel_param_overloads : Calls... {
    using Calls::operator()...;
};
template <typename... Calls>
qel_param_overloads(Calls...) -> qel_param_overloads<Calls...>;

// Whether a parameter type holds floats (float, float3, float4), and how many.
template <typename Param>
inline constexpr int qel_float_components = 0;
template <int Components>
inline constexpr int qel_float_components<qel_module_param<0, float, Components>> = Components;
