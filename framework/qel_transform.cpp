// SPDX-License-Identifier: MIT
#include "qel_transform.h"

void qel_transform_obj::apply()
{
    // A null link ends the recursion; a cycle never would.
    if (inner_transform != nullptr)
        inner_transform->apply();
}
