// SPDX-License-Identifier: MIT
// The parameter lists a module fills: the parameters in them are the host's to delete.
#pragma once

#include "qel_param.h"

// Deletes every parameter of the list (each through its virtual destructor, so the code that
// built it destroys it) and leaves the list empty, ready to be filled again.
void qel_delete_params(qel_param_list& list);
