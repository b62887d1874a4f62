// SPDX-License-Identifier: MIT
// The three entry points of a plug-in of this interface, found by the host under these
// undecorated names (C linkage) with dlsym. A plug-in exports them and nothing else.
//
// get_num_modules      -- how many module classes the library offers, at least 1; the same
//                         number every time it is asked.
// create_new_module(i) -- a new instance of class i (0 to get_num_modules() - 1), or none for
//                         an index without a class. Allocation failure passes out as
//                         std::bad_alloc.
// destroy_module(m, i) -- deletes m, created with index i, through its virtual destructor;
//                         does nothing when m is none.
//
// Thread: the host calls them on its rendering thread. A host may create, prepare and draw
// different instances on different threads at the same time, each thread with its own GL
// context current, so instances share no unguarded state; one instance is used by one thread
// at a time.
#pragma once

#include <cstdint>

class qel_module;

#define QEL_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

QEL_PLUGIN_EXPORT std::int32_t get_num_modules();
QEL_PLUGIN_EXPORT qel_module* create_new_module(std::int32_t index);
QEL_PLUGIN_EXPORT void destroy_module(qel_module* module, std::int32_t index);

// The signatures a host looks up with dlsym.
using qel_get_num_modules_fn = std::int32_t (*)();
using qel_create_new_module_fn = qel_module* (*)(std::int32_t);
using qel_destroy_module_fn = void (*)(qel_module*, std::int32_t);
