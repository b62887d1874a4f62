// SPDX-License-Identifier: MIT
// This plug-in's entry points (see qel_plugin.h): one module class, the tunnel, at index 0.
// Its instances share no unguarded state: the path generator's state is per thread, the
// texture handles' shared count is atomic, and the trace file prepare writes in the working
// directory is rewritten whole with the same line by every build, also at the same time.
#include "qel_plugin.h"

#include "qel_module_dorvalen_tunnel.h"

std::int32_t get_num_modules()
{
    return 1;
}

qel_module* create_new_module(std::int32_t index)
{
    if (index != 0)
        return nullptr;
    return new qel_module_dorvalen_tunnel();
}

void destroy_module(qel_module* module, std::int32_t index)
{
    if (module == nullptr || index != 0)
        return;
    delete module;
}
