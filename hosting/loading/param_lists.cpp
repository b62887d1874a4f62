// SPDX-License-Identifier: MIT
#include "loading/param_lists.h"

// Nulls each slot as its parameter is deleted, so no dangling pointer remains when clear() runs.
void qel_delete_params(qel_param_list& list)
{
    for (std::uint32_t i = 0; i < list.params.used_count(); ++i) {
        delete list.params[i];
        list.params[i] = nullptr;
    }
    list.params.clear();
}
