// SPDX-License-Identifier: MIT
// qel_module: the base class of every module, and the contract between a module and its host.
//
// The host drives each instance on its rendering thread, one call at a time, in this order:
//   1. create_new_module(index)            -- ready is false
//   2. describe(descriptor)                 -- fill the five descriptor texts, nothing else
//   3. create_parameters(inputs, outputs)   -- create parameters in the host's two lists
//   4. prepare()                            -- once, GL context current; returns true
//   5. per frame: begin_render(), the host renders what is connected to the module's render
//      input if the module's render output says it drew, then end_render()
//   6. destroy_module(module, index)
//
// The host calls the virtual operations by their position in the dispatch table, so their
// order binds; so do the fields, which the host reads by offset. Operations whose argument is
// "the host's" are the host's to define: the defaults ignore the argument.
//
// Layout (x86-64): vptr @0, host_int_a @8, host_text @16, host_int_b @40, ready @44,
// host_flag_a @45, host_flag_b @46, host_texts @48, host_value @72; 80 bytes.
// Dispatch table: slots 0..16 are the seventeen operations below, in order; slots 17 and 18
// are the complete and the deleting destructor.
#pragma once

#include "qel_array.h"
#include "qel_text.h"

#include <cstdint>

struct qel_module_descriptor;
class qel_param_list;

class qel_module {
public:
    std::int32_t host_int_a;
    qel_text host_text;
    std::int32_t host_int_b;
    bool ready;          // set by the module when it creates its parameters
    bool host_flag_a;
    bool host_flag_b;
    qel_array<qel_text> host_texts;
    std::int32_t host_value;   // unset until the first set_host_value

    qel_module();

    qel_module(const qel_module&) = delete;
    qel_module& operator=(const qel_module&) = delete;

    virtual void host_hook_a(void* host_data);
    virtual void describe(qel_module_descriptor& descriptor);
    virtual void create_parameters(qel_param_list& inputs, qel_param_list& outputs);
    virtual void host_hook_b(void* host_data);
    virtual void host_hook_c(void* host_data);
    // Called once before the first frame with the host's GL context current.
    virtual bool prepare();
    virtual bool host_query_flag(void* host_data);
    virtual qel_text host_query_text(void* host_data);
    virtual void set_host_value(std::int32_t value);
    virtual void host_hook_d(void* host_data);
    // Every frame; the result is always true. A module reports whether it drew through its
    // render output, and the host renders the children and calls end_render accordingly.
    virtual bool begin_render();
    virtual void end_render();
    virtual void host_hook_e(void* host_data);
    virtual void host_hook_f(void* host_data);
    virtual void host_hook_g(void* host_data);
    virtual void host_hook_h(void* host_data);
    virtual void host_hook_i(void* host_data);
    // Destroys host_texts (every text of its block, last first), then host_text.
    virtual ~qel_module();
};
