// SPDX-License-Identifier: MIT
// Walking a command's arguments: options as "--name VALUE" or "--name=VALUE", flags as
// "--name", anything else positional. Unknown options and missing values are usage failures;
// an unknown option's message names the command's options close to it.
//
// Thread: the command's.
// Throws: qel_failure (bad_request) for an unknown option, a missing value or a flag given one.
#pragma once

#include <string>
#include <vector>

class qel_command_line {
public:
    // `option_names` are the options the command takes (option_table.h gives them).
    qel_command_line(std::string command, std::vector<std::string> args, std::vector<std::string> option_names);

    bool done() const { return next_ >= args_.size(); }
    // The next argument is an option (starts with "--" or "-"); its name without any value.
    bool at_option() const;
    std::string option_name() const;
    // Takes the option's value (the "=..." part, or the next argument).
    std::string take_value();
    // Takes a flag, which must not carry a value.
    void take_flag();
    // Takes a positional argument.
    std::string take_positional();
    [[noreturn]] void unknown_option() const;

private:
    std::string command_;
    std::vector<std::string> args_;
    std::vector<std::string> option_names_;
    std::size_t next_ = 0;
};
