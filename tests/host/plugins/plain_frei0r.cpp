// SPDX-License-Identifier: MIT
// A frei0r filter that is not one of this project's bridges (no note of theirs), for list to
// tell apart: two parameters, and it passes its frames through.
// frei0r.h declares its entry points without C linkage of its own.
extern "C" {
#include <frei0r.h>
}

#include <cstring>

namespace {

struct instance {
    unsigned width;
    unsigned height;
    double amount = 0.5;
    bool on = true;
};

} // namespace

extern "C" {

int f0r_init()
{
    return 1;
}

void f0r_deinit() {}

void f0r_get_plugin_info(f0r_plugin_info_t* info)
{
    info->name = "plain test filter";
    info->author = "the host tests";
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->color_model = F0R_COLOR_MODEL_RGBA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = 2;
    info->minor_version = 3;
    info->num_params = 2;
    info->explanation = "passes its frames through";
}

void f0r_get_param_info(f0r_param_info_t* info, int index)
{
    info->name = index == 0 ? "amount" : "on";
    info->type = index == 0 ? F0R_PARAM_DOUBLE : F0R_PARAM_BOOL;
    info->explanation = index == 0 ? "how much" : "whether";
}

f0r_instance_t f0r_construct(unsigned width, unsigned height)
{
    return new instance{width, height};
}

void f0r_destruct(f0r_instance_t self)
{
    delete static_cast<instance*>(self);
}

void f0r_set_param_value(f0r_instance_t, f0r_param_t, int) {}

void f0r_get_param_value(f0r_instance_t, f0r_param_t, int) {}

void f0r_update(f0r_instance_t self, double, const uint32_t* in, uint32_t* out)
{
    const auto* frame = static_cast<instance*>(self);
    std::memcpy(out, in, std::size_t(frame->width) * frame->height * 4);
}

} // extern "C"
