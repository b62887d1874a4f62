// SPDX-License-Identifier: MIT
// qel_module_descriptor: the record the host hands to qel_module::describe.
//
// The host owns it. A module writes the five named texts and nothing else; the reserved
// fields belong to the host and keep their places so that both sides agree on the offsets.
// Layout (x86-64): host_reserved_text @0, module_path @24, summary @48, host_reserved_word @72,
// input_spec @80, output_spec @104, component_kind @128; 152 bytes.
#pragma once

#include "qel_text.h"

#include <cstdint>

struct qel_module_descriptor {
    qel_text host_reserved_text;
    qel_text module_path;     // place in the host's module tree, names joined by ";"
    qel_text summary;         // one line for people
    std::int32_t host_reserved_word = 0;
    qel_text input_spec;      // entries "name:type" joined by ","
    qel_text output_spec;
    qel_text component_kind;
};
