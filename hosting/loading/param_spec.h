// SPDX-License-Identifier: MIT
// The parameter spec texts of a module descriptor ("name:type,name:type,...") and how they
// are checked against the parameters a module actually created.
//
// The format: entries joined by single commas, no spaces, no comma before the first or after
// the last; an entry is a name, one colon and a type word. An empty text lists no parameters.
// Type words: render, float, texture as modules write them; int, float3 and float4 are this
// host's words for the three codes that have none of their own.
//
// Thread: any; pure functions.
// Throws: nothing of its own: what is wrong is appended to `problems`.
#pragma once

#include "qel_module_descriptor.h"
#include "qel_param.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct qel_spec_entry {
    std::string name;
    std::string type_word;
    std::string text;      // the entry as written, for messages
};

// The word for a parameter type code, or none for a code outside the table.
std::optional<std::string> qel_type_word(std::int32_t type_code);
// The type code a word stands for, or none.
std::optional<std::int32_t> qel_type_code(const std::string& word);

// Splits a spec text. A malformed text yields no entries and the reasons in `problems`,
// each naming the text (`what`, e.g. "input_spec") and the entry.
std::vector<qel_spec_entry> qel_parse_spec(const std::string& spec, const std::string& what,
                                           std::vector<std::string>& problems);

// Checks a parsed spec text against a parameter list, both ways: every entry names a parameter of
// that list with the entry's type, and every parameter has its entry. `what` is "input_spec"
// or "output_spec"; `list_kind` is "input" or "output". Appends one message per mismatch.
void qel_check_spec(const std::vector<qel_spec_entry>& entries, qel_param_list& list,
                    const std::string& what, const std::string& list_kind,
                    std::vector<std::string>& problems);

// A descriptor's two spec texts, each parsed by qel_parse_spec, and checked both against the
// lists the module filled by qel_check_spec: what every front end does with them.
struct qel_descriptor_specs {
    std::vector<qel_spec_entry> inputs;    // input_spec's entries
    std::vector<qel_spec_entry> outputs;   // output_spec's entries
};
qel_descriptor_specs qel_parse_specs(const qel_module_descriptor& descriptor, std::vector<std::string>& problems);
void qel_check_specs(const qel_descriptor_specs& specs, qel_param_list& inputs, qel_param_list& outputs,
                     std::vector<std::string>& problems);

