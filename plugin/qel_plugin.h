// The plug-in's three entry points, found by the host under these undecorated names.
//
// get_num_modules      -- how many module classes the library offers; always 1.
// create_new_module(i) -- a new instance of class i, or none for an index without a class.
//                         Allocation failure passes out as std::bad_alloc.
// destroy_module(m, i) -- deletes m through its virtual destructor when m is given and i is
//                         the index it was created with; otherwise does nothing.
// All three run on the host's rendering thread and keep no state of their own.
//
// Threads: instances share no unguarded state (the path generator's state is per thread, the
// texture handles' shared count is atomic), so a host may create, prepare and draw different
// instances on different threads at the same time, each thread with its own GL context
// current. One instance is used by one thread at a time. prepare rewrites the trace file in
// the working directory; builds at the same time each rewrite it whole with the same line.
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
