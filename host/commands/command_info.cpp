// qel-host info [PLUGIN]: what a plug-in offers, as the host sees it after describe and
// create_parameters, and whether its spec texts agree with the parameters it creates.
#include "commands/commands.h"

#include "commands/command_line.h"
#include "command_failure.h"
#include "loading/module_session.h"
#include "loading/param_spec.h"
#include "loading/text_string.h"
#include "loading/param_visit.h"
#include "loading/plugin_library.h"
#include "commands/plugin_options.h"

#include <charconv>
#include <type_traits>
#include <cstdio>
#include <iostream>

const char qel_info_help[] =
    "usage: qel-host info [options] [PLUGIN]\n"
    "\n"
    "Loads PLUGIN, a name looked up in the search path or a path when it holds a '/'\n"
    "(default: render.dorvalen.tunnel), creates each of its module classes, calls describe\n"
    "and create_parameters, and prints the five descriptor texts and a table of the inputs\n"
    "and outputs (name, type word, type code, first value). Checks input_spec and\n"
    "output_spec against the parameters created.\n"
    "\n"
    "  --plugin-dir DIR       look for plug-ins in DIR before QEL_PLUGIN_PATH and qel-host's\n"
    "                         own folder; repeatable, searched in order (default: none)\n"
    "  --help, -h             print this text and exit\n"
    "\n"
    "Exit codes: 0 all well, 1 the plug-in cannot be used or its spec texts disagree with\n"
    "its parameters, 2 bad usage.\n";

namespace {

std::string number_text(float value)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// A parameter's first value(s), as it was created: numbers joined by commas, a texture's GL name.
struct first_value_text {
    template <int Tag, typename T, int N>
    std::string operator()(qel_module_param<Tag, T, N>& param) const
    {
        const T* values = param.current_value();
        if (values == nullptr)
            return "none";
        std::string text;
        for (int i = 0; i < N; ++i) {
            if constexpr (std::is_same_v<T, float>)
                text += (i ? "," : "") + number_text(values[i]);
            else
                text += (i ? "," : "") + std::to_string(values[i]);
        }
        return text;
    }
    std::string operator()(qel_param_texture& param) const
    {
        const qel_texture* texture = param.current_value();
        return texture == nullptr ? "none" : "texture, GL name " + std::to_string(texture->texture_info.gl_name);
    }
    std::string operator()(qel_module_param_abs&) const { return "?"; }
};

std::string first_value(qel_module_param_abs* param)
{
    return qel_visit_param(*param, first_value_text{});
}

void print_params(std::ostream& out, const char* heading, qel_param_list& list)
{
    out << "  " << heading << ":\n";
    if (list.params.used_count() == 0) {
        out << "    (none)\n";
        return;
    }
    char line[512];
    std::snprintf(line, sizeof line, "    %-20s %-8s %-5s %s\n", "name", "type", "code", "first value");
    out << line;
    for (std::uint32_t i = 0; i < list.params.used_count(); ++i) {
        qel_module_param_abs* param = list.params[i];
        const std::string name = qel_printable(qel_to_string(param->name));
        const std::string word = qel_type_word(param->type_code).value_or("?");
        std::snprintf(line, sizeof line, "    %-20s %-8s %-5d %s\n", name.c_str(), word.c_str(), param->type_code,
                      first_value(param).c_str());
        out << line;
    }
}

void print_module(std::ostream& out, qel_module_session& session)
{
    const qel_module_descriptor& d = session.descriptor();
    out << "\nmodule " << session.index() << "\n";
    const std::pair<const char*, const qel_text*> texts[] = {
        {"module_path", &d.module_path}, {"summary", &d.summary},         {"input_spec", &d.input_spec},
        {"output_spec", &d.output_spec}, {"component_kind", &d.component_kind},
    };
    for (const auto& [name, text] : texts) {
        char line[64];
        std::snprintf(line, sizeof line, "  %-15s ", name);
        out << line << qel_printable(qel_to_string(*text)) << "\n";
    }
    print_params(out, "inputs", session.inputs());
    print_params(out, "outputs", session.outputs());
}

} // namespace

int qel_command_info(const std::vector<std::string>& args)
{
    qel_command_line line("info", args, qel_info_help);
    std::string plugin;
    qel_plugin_options plugin_options;
    while (!line.done()) {
        if (line.at_option()) {
            if (line.option_name() == "--help" || line.option_name() == "-h") {
                line.take_flag();
                std::cout << qel_info_help;
                return qel_exit_ok;
            }
            if (!plugin_options.take_plugin_dir(line, line.option_name()))
                line.unknown_option();
            continue;
        }
        if (!plugin.empty())
            fail_usage("info takes one plug-in, not also " + line.take_positional());
        plugin = line.take_positional();
    }
    plugin = plugin_options.locate(plugin);

    auto library = qel_plugin_library::open(plugin);
    std::cout << "plug-in " << library->path() << "\n"
              << "module classes: " << library->module_count() << "\n";
    std::vector<std::string> problems;
    for (std::int32_t index = 0; index < library->module_count(); ++index) {
        qel_module_session session(library, index);
        print_module(std::cout, session);
        for (auto& problem : session.spec_problems())
            problems.push_back(std::move(problem));
    }
    std::cout.flush();
    if (!problems.empty()) {
        std::string message = problems.front();
        for (std::size_t i = 1; i < problems.size(); ++i)
            message += "\nqel-host: " + problems[i];
        fail_runtime(message);
    }
    return qel_exit_ok;
}
