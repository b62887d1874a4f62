// SPDX-License-Identifier: MIT
#include "commands/options/option_table.h"

#include "command_failure.h"
#include "commands/options/command_line.h"

#include <algorithm>

namespace {

// Where a help row's text starts, and the longest "  NAMES VALUE" that leaves a space before it.
constexpr std::size_t text_column = 25;
constexpr std::size_t widest_label = text_column - 3;

std::string label_of(const qel_option& option)
{
    std::string label;
    for (const std::string& name : option.names)
        label += (label.empty() ? "" : ", ") + name;
    return option.value.empty() ? label : label + " " + option.value;
}

const qel_option* entry_named(const qel_option_table& table, const std::string& name)
{
    for (const qel_option& option : table)
        if (option.take && std::find(option.names.begin(), option.names.end(), name) != option.names.end())
            return &option;
    return nullptr;
}

} // namespace

qel_option qel_help_row(std::string name, std::string value, std::string help)
{
    return {{std::move(name)}, std::move(value), std::move(help), {}};
}

std::vector<std::string> qel_option_names(const qel_option_table& table)
{
    std::vector<std::string> names = {"--help", "-h"};
    for (const qel_option& option : table)
        for (const std::string& name : option.names)
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
    return names;
}

std::string qel_option_rows(const qel_option_table& table)
{
    const std::string indent(text_column, ' ');
    std::string rows;
    for (const qel_option& option : table) {
        if (option.help.empty())
            continue;
        const std::string label = label_of(option);
        rows += "  " + label;
        if (label.size() <= widest_label)
            rows += std::string(text_column - 2 - label.size(), ' ');
        else
            rows += "\n" + indent;
        std::size_t start = 0;
        for (;;) {
            const std::size_t end = option.help.find('\n', start);
            rows += option.help.substr(start, end - start) + "\n";
            if (end == std::string::npos)
                break;
            rows += indent;
            start = end + 1;
        }
    }
    return rows;
}

void qel_read_options(const std::string& command, const std::vector<std::string>& args,
                      const qel_option_table& table, const std::function<void(const std::string&)>& positional)
{
    qel_command_line line(command, args, qel_option_names(table));
    while (!line.done()) {
        if (!line.at_option()) {
            positional(line.take_positional());
            continue;
        }
        const std::string name = line.option_name();
        const qel_option* option = entry_named(table, name);
        if (option == nullptr)
            line.unknown_option();
        if (option->value.empty()) {
            line.take_flag();
            option->take(name, std::string());
        } else {
            option->take(name, line.take_value());
        }
        if (option->ends_reading)
            return;
    }
}

qel_option::handler qel_set_flag(bool& target)
{
    return [&target](const std::string&, const std::string&) { target = true; };
}

qel_option::handler qel_set_text(std::string& target, std::string what)
{
    return [&target, what = std::move(what)](const std::string& name, const std::string& value) {
        if (value.empty())
            fail_usage(name + ": the " + what + " is empty");
        target = value;
    };
}

qel_option::handler qel_add_text(std::vector<std::string>& target, std::string what)
{
    return [&target, what = std::move(what)](const std::string& name, const std::string& value) {
        if (value.empty())
            fail_usage(name + ": the " + what + " is empty");
        target.push_back(value);
    };
}

qel_option qel_overwrite_option(bool& overwrite, std::string help)
{
    return {{"-y", "--overwrite"}, "", std::move(help), qel_set_flag(overwrite)};
}

qel_option qel_no_overwrite_option(bool& overwrite, std::string help)
{
    return {{"-n"}, "", std::move(help), [&overwrite](const std::string&, const std::string&) { overwrite = false; }};
}

qel_option qel_help_option(bool& asked, std::string help)
{
    qel_option option{{"--help", "-h"}, "", std::move(help), qel_set_flag(asked)};
    option.ends_reading = true;
    return option;
}
