// SPDX-License-Identifier: MIT
// A plug-in with all three entry points that offers no module class at all.
#include <cstdint>

class qel_module;

extern "C" __attribute__((visibility("default"))) std::int32_t get_num_modules()
{
    return 0;
}

extern "C" __attribute__((visibility("default"))) qel_module* create_new_module(std::int32_t)
{
    return nullptr;
}

extern "C" __attribute__((visibility("default"))) void destroy_module(qel_module*, std::int32_t) {}
