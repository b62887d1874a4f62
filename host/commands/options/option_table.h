// SPDX-License-Identifier: MIT
// A command's options as one table: each entry names the option (and its short alias), says
// whether it takes a value, holds its row of the --help text, and what it sets. The command's
// parser, the option table of its --help and the names an unknown option is compared with
// ("did you mean") all come from this one table, so that none of them can name an option the
// others do not.
//
// A help row is "  NAMES VALUE" padded to the text's column (25), or on a line of its own when
// longer, then the text, its further lines indented to that column:
//   "  --timeout SECONDS      time limit of ... (default 10); a plug-in\n"
//   "                         that crashes ...\n"
//
// Thread: the command's.
// Owns: nothing of what the entries set: a handler refers to it, and it must outlive the table.
// Throws: qel_read_options() qel_failure (bad_request) for an unknown option, a missing value,
//   a flag given a value, and whatever an entry's handler throws for its value.
#pragma once

#include "commands/options/option_values.h"

#include <functional>
#include <string>
#include <vector>

struct qel_option {
    // Sets what the option sets: `name` as given ("-v" or "--verbose"), `value` the option's
    // value (empty for a flag). Throws qel_failure (bad_request) for a value it refuses.
    using handler = std::function<void(const std::string& name, const std::string& value)>;

    std::vector<std::string> names;   // in the order the help row spells them: {"-y", "--overwrite"}
    std::string value;                // the value's form in the help row ("SECONDS"); empty: a flag
    std::string help;                 // the row's text, its lines joined by '\n'; empty: no row
    handler take;                     // empty: a help row only, a further form of an option above
    bool ends_reading = false;        // --help: the arguments after it are not read
};

using qel_option_table = std::vector<qel_option>;

// A further form of an option above, in the help only: "--set child.NAME=VALUE".
qel_option qel_help_row(std::string name, std::string value, std::string help);

// The names the table's options answer to, --help and -h always among them.
std::vector<std::string> qel_option_names(const qel_option_table& table);

// The table's rows of the --help text, in the table's order; options without help text have none.
std::string qel_option_rows(const qel_option_table& table);

// Reads a command's arguments by the table: each option to its entry's handler (a value as
// "--name VALUE" or "--name=VALUE"), each other argument to `positional`. Stops after an
// entry that ends reading. An unknown option's message names the table's options close to it.
void qel_read_options(const std::string& command, const std::vector<std::string>& args,
                      const qel_option_table& table, const std::function<void(const std::string&)>& positional);

// Handlers for the common kinds of option.
// A flag that sets `target` to true.
qel_option::handler qel_set_flag(bool& target);
// A text kept as given; an empty one is refused ("--json: the file name is empty", `what`
// being "file name").
qel_option::handler qel_set_text(std::string& target, std::string what);
// The same, each one given added to `target`, in the order given.
qel_option::handler qel_add_text(std::vector<std::string>& target, std::string what);

// A whole number within [low, high] (option_values.h's reading and messages).
template <typename Integer>
qel_option::handler qel_set_integer(Integer& target, long long low, long long high)
{
    return [&target, low, high](const std::string& name, const std::string& value) {
        target = Integer(qel_parse_integer(name, value, low, high));
    };
}

// -y (--overwrite) lets the command replace files already at its outputs' names; -n, the
// default, refuses them. An empty `help`: no row (the -y row tells of -n).
qel_option qel_overwrite_option(bool& overwrite, std::string help);
qel_option qel_no_overwrite_option(bool& overwrite, std::string help = "");

// --help and -h: sets `asked` and ends reading. `help` is its row ("print this text and
// exit"), empty for a command whose help has none.
qel_option qel_help_option(bool& asked, std::string help = "print this text and exit");
