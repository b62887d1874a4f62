// SPDX-License-Identifier: MIT
#include "qel_param.h"

namespace {

qel_module_param_abs* build_param(std::uint32_t type_code, const char* name)
{
    // Codes 3 and 4 lie inside the enum's range but have no type, so they reach the default like 8
    // and above.
    switch (type_code) {
    case param_int: return new qel_param_int(name);
    case param_render: return new qel_param_render(name);
    case param_float3: return new qel_param_float3(name);
    case param_texture: return new qel_param_texture(name);
    case param_float: return new qel_param_float(name);
    case param_float4: return new qel_param_float4(name);
    default: return nullptr;
    }
}

} // namespace

qel_module_param_abs* qel_param_list::create(std::uint32_t type_code, const char* name,
                                             bool creation_flag_1, bool creation_flag_2)
{
    qel_module_param_abs* param = build_param(type_code, name);
    if (param == nullptr)
        return nullptr;
    // The constructor leaves type_code unset, so it is written before the list can expose the
    // parameter.
    param->type_code = std::int32_t(type_code);
    param->creation_flag_1 = creation_flag_1;
    param->creation_flag_2 = creation_flag_2;
    try {
        // May grow the list: the first push obtains 100 pointers, the one at index 100 obtains
        // 200.
        params.push(param);
    } catch (...) {
        delete param;
        throw;
    }
    return param;
}
