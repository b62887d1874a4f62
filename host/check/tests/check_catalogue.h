// SPDX-License-Identifier: MIT
// Every check qel-host check knows, in the order it runs them, grouped by what they look at:
// library, declaration, preparation, frames, children (drawn under a parent's state),
// sequences, hostile_host (calls out of the engine's order, from strictness 7), resources.
// Each group lives in a file of its own (checks_<group>.cpp).
//
// Thread: any; the catalogue is built once, on first use, and only read after.
#pragma once

#include "check/isolation/check_context.h"

#include <string>
#include <vector>

struct qel_check_test {
    const char* name;        // "group.what", as --only and --skip match it
    const char* what;        // one line on what it checks, for --help and the man page
    int strictness;          // the lowest strictness that runs it
    bool per_module;         // run once for each module class checked; else once per library
    void (*run)(qel_check_context& context);
    // A test whose result this one would only repeat when it failed (the same module's), or
    // none. When it failed, or was itself skipped for such a reason, this one is skipped.
    const char* needs = nullptr;
    // The check opens and closes the plug-in with dlopen and dlclose itself, naming each as a
    // step. Any other check runs with the plug-in held open around it, so that closing it is
    // a step of its own ("unload") after the check's verdict.
    bool unloads_itself = false;

    std::string group() const;
};

std::vector<qel_check_test> qel_library_checks();
std::vector<qel_check_test> qel_declaration_checks();
std::vector<qel_check_test> qel_preparation_checks();
std::vector<qel_check_test> qel_frame_checks();
std::vector<qel_check_test> qel_children_checks();
std::vector<qel_check_test> qel_sequence_checks();
std::vector<qel_check_test> qel_hostile_host_checks();
std::vector<qel_check_test> qel_resource_checks();

// All of them, group by group.
const std::vector<qel_check_test>& qel_check_catalogue();
