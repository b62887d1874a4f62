// SPDX-License-Identifier: MIT
#include "commands/options/command_line.h"

#include "command_failure.h"
#include "commands/options/name_suggestion.h"

qel_command_line::qel_command_line(std::string command, std::vector<std::string> args,
                                   std::vector<std::string> option_names)
    : command_(std::move(command)), args_(std::move(args)), option_names_(std::move(option_names))
{
}

bool qel_command_line::at_option() const
{
    const std::string& arg = args_[next_];
    return arg.size() > 1 && arg[0] == '-';
}

std::string qel_command_line::option_name() const
{
    const std::string& arg = args_[next_];
    return arg.substr(0, arg.find('='));
}

std::string qel_command_line::take_value()
{
    const std::string arg = args_[next_++];
    const std::size_t equals = arg.find('=');
    if (equals != std::string::npos)
        return arg.substr(equals + 1);
    if (next_ >= args_.size())
        fail_usage(arg + ": a value must follow (see qel-host " + command_ + " --help)");
    return args_[next_++];
}

void qel_command_line::take_flag()
{
    const std::string arg = args_[next_++];
    if (arg.find('=') != std::string::npos)
        fail_usage(arg + ": " + arg.substr(0, arg.find('=')) + " takes no value");
}

std::string qel_command_line::take_positional()
{
    return args_[next_++];
}

void qel_command_line::unknown_option() const
{
    const std::string name = option_name();
    fail_usage("unknown option " + name + " for " + command_ + qel_did_you_mean(name, option_names_)
               + " (see qel-host " + command_ + " --help)");
}
