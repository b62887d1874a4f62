// SPDX-License-Identifier: MIT
// Hostile test plug-in: get_num_modules never returns, as one waiting on a licence server
// that does not answer would.
#include "qel_plugin.h"

#include <unistd.h>

std::int32_t get_num_modules()
{
    for (;;)
        ::pause();
}

qel_module* create_new_module(std::int32_t) { return nullptr; }
void destroy_module(qel_module*, std::int32_t) {}
