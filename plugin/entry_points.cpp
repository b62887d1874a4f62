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
