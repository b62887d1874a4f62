// SPDX-License-Identifier: MIT
// A plug-in that exports get_num_modules and create_new_module but no destroy_module: a host
// must refuse it before it creates anything it could not give back.
#include <cstdint>

class qel_module;

extern "C" __attribute__((visibility("default"))) std::int32_t get_num_modules()
{
    return 1;
}

extern "C" __attribute__((visibility("default"))) qel_module* create_new_module(std::int32_t)
{
    return nullptr;
}
