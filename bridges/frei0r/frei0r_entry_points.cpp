// SPDX-License-Identifier: MIT
// The frei0r entry points of one bridge, compiled once for each: the bridge's description
// comes from the header qel_add_frei0r_bridge() writes for it; everything else is the bridge
// library's. A frei0r plug-in exports these functions and nothing else.
#include "qel_frei0r_bridge_config.h"

#include "bridge_instance.h"
#include "bridge_params.h"
#include "frei0r_api.h"

#define QEL_FREI0R_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

qel_frei0r_instance* instance_of(f0r_instance_t instance)
{
    return static_cast<qel_frei0r_instance*>(instance);
}

} // namespace

// Nothing can fail here: a missing plug-in or GL is found, and reported, per instance.
QEL_FREI0R_EXPORT int f0r_init()
{
    return 1;
}

QEL_FREI0R_EXPORT void f0r_deinit() {}

QEL_FREI0R_EXPORT void f0r_get_plugin_info(f0r_plugin_info_t* info)
{
    if (info == nullptr)
        return;
    const qel_frei0r_config& config = qel_frei0r_this_bridge;
    info->name = config.name;
    info->author = config.author;
    info->explanation = config.explanation;
    const bool filter = config.filter_texture[0] != '\0' || config.generator;
    info->plugin_type = filter ? F0R_PLUGIN_TYPE_FILTER : F0R_PLUGIN_TYPE_SOURCE;
    info->color_model = F0R_COLOR_MODEL_RGBA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = config.major_version;
    info->minor_version = config.minor_version;
    info->num_params = qel_frei0r_param_count(config);
}

QEL_FREI0R_EXPORT void f0r_get_param_info(f0r_param_info_t* info, int param_index)
{
    qel_frei0r_param param{};
    if (info == nullptr || !qel_frei0r_param_at(qel_frei0r_this_bridge, param_index, param))
        return;
    info->name = param.name;
    info->type = param.type;
    info->explanation = param.explanation;
}

QEL_FREI0R_EXPORT f0r_instance_t f0r_construct(unsigned int width, unsigned int height)
{
    return qel_frei0r_instance::create(qel_frei0r_this_bridge, width, height, __builtin_return_address(0));
}

QEL_FREI0R_EXPORT void f0r_destruct(f0r_instance_t instance)
{
    delete instance_of(instance);
}

QEL_FREI0R_EXPORT void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int param_index)
{
    if (instance != nullptr)
        instance_of(instance)->set_param(param, param_index);
}

QEL_FREI0R_EXPORT void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int param_index)
{
    if (instance != nullptr)
        instance_of(instance)->get_param(param, param_index);
}

QEL_FREI0R_EXPORT void f0r_update(f0r_instance_t instance, double time, const uint32_t* inframe, uint32_t* outframe)
{
    if (instance != nullptr)
        instance_of(instance)->update(time, inframe, outframe);
}

// Optional for sources and filters, and the same as f0r_update for them.
QEL_FREI0R_EXPORT void f0r_update2(f0r_instance_t instance, double time, const uint32_t* inframe1,
                                   const uint32_t* /*inframe2*/, const uint32_t* /*inframe3*/, uint32_t* outframe)
{
    if (instance != nullptr)
        instance_of(instance)->update(time, inframe1, outframe);
}
