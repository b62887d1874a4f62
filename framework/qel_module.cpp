// SPDX-License-Identifier: MIT
#include "qel_module.h"

// host_value is left unset on purpose: the library never reads it before set_host_value.
qel_module::qel_module()
    : host_flag_a(false), host_flag_b(false)
{
    host_int_b = 1;
    // No initial value in the class covers this field; it stays false until a module's own
    // create_parameters sets it.
    ready = false;
    host_int_a = 0;
}

qel_module::~qel_module() = default;

void qel_module::host_hook_a(void*) {}
void qel_module::describe(qel_module_descriptor&) {}
// This default creates no parameters and leaves ready false, so an override has to set ready
// itself.
void qel_module::create_parameters(qel_param_list&, qel_param_list&) {}
void qel_module::host_hook_b(void*) {}
void qel_module::host_hook_c(void*) {}
bool qel_module::prepare() { return true; }
bool qel_module::host_query_flag(void*) { return false; }
qel_text qel_module::host_query_text(void*) { return qel_text(); }
void qel_module::set_host_value(std::int32_t value) { host_value = value; }
void qel_module::host_hook_d(void*) {}
// Returns true without writing any render output; a module that draws overrides this and reports
// it through its output's set_value.
bool qel_module::begin_render() { return true; }
void qel_module::end_render() {}
void qel_module::host_hook_e(void*) {}
void qel_module::host_hook_f(void*) {}
void qel_module::host_hook_g(void*) {}
void qel_module::host_hook_h(void*) {}
void qel_module::host_hook_i(void*) {}
