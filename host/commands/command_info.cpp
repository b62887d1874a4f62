// SPDX-License-Identifier: MIT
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
#include "commands/input_options.h"
#include "commands/plugin_options.h"

#include <charconv>
#include <type_traits>
#include <cstdio>
#include <iostream>
#include <sstream>

#include <unistd.h>

// Loads one plug-in, walks through its module classes and turns what they declare into text
// tables. Control runs from option parsing through locating the file to describe_plugin, which
// opens a session for one module at a time and hands it to print_module and print_params. Text
// gathers in a string stream while descriptor 1 points at standard error, so the descriptor has to
// be restored before that text goes to std::cout. Spec disagreements are collected across the
// modules and raised only after the last table, so a failing plug-in still gets its tables shown.
const char qel_info_help[] =
    "usage: qel-host info [options] [PLUGIN]\n"
    "\n"
    "Loads PLUGIN, a name looked up in the search path or a path when it holds a '/'\n"
    "(default: render.dorvalen.tunnel), creates each of its module classes, calls describe\n"
    "and create_parameters, and prints the five descriptor texts and a table of the inputs\n"
    "(name, type word, and the value render starts each at: its own defaults where it has\n"
    "them, FROM:TO for one animated from the first frame to the last, and the module's own\n"
    "first value beside them as \"(module: V)\" where it differs; else the module's first\n"
    "value) and of the outputs (name, type word, first value). Checks input_spec and\n"
    "output_spec against the parameters created. What the plug-in prints itself goes to\n"
    "standard error; a plug-in that ends the process, crashes or aborts in a call fails info\n"
    "with a line naming the call, and no half of the table is printed.\n"
    "\n"
    "  --plugin-dir DIR       look for plug-ins in DIR before QEL_PLUGIN_PATH and qel-host's\n"
    "                         own folder; repeatable, searched in order (default: none)\n"
    "  --type-codes           also show each parameter's type code, the number the\n"
    "                         interface stores for its type (default: the type word alone)\n"
    "  --verbose, -v          the same as --type-codes\n"
    "  --help, -h             print this text and exit\n"
    "\n"
    "Exit codes: 0 all well, 1 the plug-in cannot be used or its spec texts disagree with\n"
    "its parameters, 2 bad usage.\n";

namespace {

// Without a precision, std::to_chars gives the shortest text that reads back as the same float,
// whatever the locale: 0.1f becomes "0.1", not "0.100000".
std::string number_text(float value)
{
    // 32 characters hold any float in shortest form. to_chars writes no terminating zero, so the
    // string is built from the range up to result.ptr.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// A parameter's first value(s), as it was created: numbers joined by commas, a texture's GL name.
struct first_value_text {
    // T and N are deduced from the parameter, so one body serves scalars and vectors: three floats
    // 1, 0.5 and 0 give "1,0.5,0", and a single value gets no comma.
    template <int Tag, typename T, int N>
    std::string operator()(qel_module_param<Tag, T, N>& param) const
    {
        const T* values = param.current_value();
        if (values == nullptr)
            return "none";
        std::string text;
        for (int i = 0; i < N; ++i) {
            // Floats go through number_text because std::to_string would print 0.5 as "0.500000".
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
    // Fallback for a parameter that neither overload above accepts.
    std::string operator()(qel_module_param_abs&) const { return "?"; }
};

std::string first_value(qel_module_param_abs* param)
{
    return qel_visit_param(*param, first_value_text{});
}

// What render starts an input at when the user gives nothing: its own default, else the
// module's first value; its own beside the module's when they differ.
std::string render_value(qel_module_param_abs* param, const std::vector<qel_input_value>& defaults)
{
    // A default is either a texture or a number, so the parameter's type is reduced to a kind
    // first. A default whose name matches but whose kind does not is then ignored.
    enum class input_kind { render, texture, number, other };
    // The generic lambda is chosen only where no exact type above matches. Such parameters become
    // "other" and show the module's first value alone.
    const input_kind kind = qel_visit_param(*param, qel_param_overloads{
                                                        [](qel_param_render&) { return input_kind::render; },
                                                        [](qel_param_texture&) { return input_kind::texture; },
                                                        [](qel_param_float&) { return input_kind::number; },
                                                        [](qel_param_int&) { return input_kind::number; },
                                                        [](auto&) { return input_kind::other; },
                                                    });
    const std::string own = first_value(param);
    std::string given;
    if (kind == input_kind::render)
        given = "--child cube";
    // There is no early exit, so the last matching default of a name wins. A render input keeps
    // the text set above, as neither branch below accepts its kind.
    for (const qel_input_value& value : defaults) {
        if (value.name != qel_to_string(param->name))
            continue;
        // For numbers only the first component counts: an animated default from 0 to 1 becomes
        // "0:1".
        if (value.is_texture() && kind == input_kind::texture)
            given = value.picture == qel_builtin_picture::base ? "built-in colour pattern" : "built-in stripes";
        else if (!value.is_texture() && kind == input_kind::number)
            given = number_text(float(value.from[0]))
                    + (value.animated() ? ":" + number_text(float(value.to[0])) : std::string());
    }
    // The comparison is between texts. A default of 1 equals an int parameter's "1" and is printed
    // once, while 0.5 against 1 gives "0.5 (module: 1)".
    if (given.empty() || given == own)
        return own;
    return given + " (module: " + own + ")";
}

// A table of parameters: the inputs with render's values, the outputs with their first values.
void print_params(std::ostream& out, const char* heading, qel_param_list& list, bool type_codes,
                  const std::vector<qel_input_value>* defaults)
{
    out << "  " << heading << ":\n";
    if (list.params.used_count() == 0) {
        out << "    (none)\n";
        return;
    }
    // Headings and values share this lambda, which keeps the columns aligned. The widths are
    // minimums, so a long name shifts its row instead of being cut; a whole line is cut at 511
    // characters.
    const auto row = [&](const std::string& name, const std::string& word, const std::string& code,
                         const std::string& value) {
        char line[512];
        if (type_codes)
            std::snprintf(line, sizeof line, "    %-20s %-8s %-5s %s\n", name.c_str(), word.c_str(), code.c_str(),
                          value.c_str());
        else
            std::snprintf(line, sizeof line, "    %-20s %-8s %s\n", name.c_str(), word.c_str(), value.c_str());
        out << line;
    };
    // A null defaults pointer selects the first-value column, here and in the rows below.
    row("name", "type", "code", defaults != nullptr ? "render starts it at" : "first value");
    for (std::uint32_t i = 0; i < list.params.used_count(); ++i) {
        qel_module_param_abs* param = list.params[i];
        row(qel_printable(qel_to_string(param->name)), qel_type_word(param->type_code).value_or("?"),
            std::to_string(param->type_code),
            defaults != nullptr ? render_value(param, *defaults) : first_value(param));
    }
}

void print_module(std::ostream& out, qel_module_session& session, bool type_codes)
{
    const qel_module_descriptor& d = session.descriptor();
    out << "\nmodule " << session.index() << "\n";
    const std::pair<const char*, const qel_text*> texts[] = {
        {"module_path", &d.module_path}, {"summary", &d.summary},         {"input_spec", &d.input_spec},
        {"output_spec", &d.output_spec}, {"component_kind", &d.component_kind},
    };
    for (const auto& [name, text] : texts) {
        // Only the label goes through this buffer. The plug-in's text is streamed after it, so its
        // length has no limit here.
        char line[64];
        std::snprintf(line, sizeof line, "  %-15s ", name);
        out << line << qel_printable(qel_to_string(*text)) << "\n";
    }
    // render's own input options, untouched: the defaults it starts every module with.
    const std::vector<qel_input_value> render_defaults = qel_input_options().defaults();
    print_params(out, "inputs", session.inputs(), type_codes, &render_defaults);
    print_params(out, "outputs", session.outputs(), type_codes, nullptr);
}

// Points standard output at standard error until restore() (or the end of the object).
class aside_standard_output {
public:
    // The copy must be taken before dup2 replaces descriptor 1. If dup fails, kept_ is negative
    // and standard output stays as it was.
    aside_standard_output() : kept_(::dup(STDOUT_FILENO))
    {
        if (kept_ >= 0 && ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
            ::close(kept_);
            // Back to the state of never having redirected, so restore() does nothing.
            kept_ = -1;
        }
    }
    ~aside_standard_output() { restore(); }
    // Two objects holding one descriptor would both restore and close it.
    aside_standard_output(const aside_standard_output&) = delete;
    aside_standard_output& operator=(const aside_standard_output&) = delete;

    void restore()
    {
        if (kept_ < 0)
            return;
        // What the plug-in left in its buffer belongs where it printed it.
        std::fflush(stdout);
        ::dup2(kept_, STDOUT_FILENO);
        ::close(kept_);
        // Makes a second call harmless: the destructor runs after an explicit restore() too.
        kept_ = -1;
    }

private:
    // Duplicate of the original standard output, owned here; negative when there is nothing to put
    // back.
    int kept_;
};

// The library and sessions are locals, so they are released here while the caller still has
// standard output redirected.
void describe_plugin(std::ostream& out, const std::string& plugin, bool type_codes)
{
    auto library = qel_plugin_library::open(plugin);
    out << "plug-in " << library->path() << "\n"
        << "module classes: " << library->module_count() << "\n";
    std::vector<std::string> problems;
    for (std::int32_t index = 0; index < library->module_count(); ++index) {
        // Lives for one round of the loop, so its problems are taken over before it goes.
        qel_module_session session(library, index);
        print_module(out, session, type_codes);
        for (auto& problem : session.spec_problems())
            problems.push_back(std::move(problem));
    }
    if (!problems.empty()) {
        // The first problem stands bare and later ones bring their own prefix: A and B become "A",
        // then "qel-host: B" on a new line.
        std::string message = problems.front();
        for (std::size_t i = 1; i < problems.size(); ++i)
            message += "\nqel-host: " + problems[i];
        fail_runtime(message);
    }
}

} // namespace

int qel_command_info(const std::vector<std::string>& args)
{
    qel_command_line line("info", args, qel_info_help);
    std::string plugin;
    qel_plugin_options plugin_options;
    bool type_codes = false;
    while (!line.done()) {
        if (line.at_option()) {
            // Help takes effect when the loop reaches it, so a bad option before it fails first
            // and anything after it is not looked at.
            if (line.option_name() == "--help" || line.option_name() == "-h") {
                line.take_flag();
                std::cout << qel_info_help;
                return qel_exit_ok;
            }
            if (line.option_name() == "--type-codes" || line.option_name() == "--verbose"
                || line.option_name() == "-v") {
                line.take_flag();
                type_codes = true;
                continue;
            }
            if (!plugin_options.take_plugin_dir(line, line.option_name()))
                line.unknown_option();
            continue;
        }
        // An empty string means no plug-in has been named yet.
        if (!plugin.empty())
            fail_usage("info takes one plug-in, not also " + line.take_positional());
        plugin = line.take_positional();
    }
    // Done after the loop so that --plugin-dir counts even when it follows the name.
    plugin = plugin_options.locate(plugin);

    // Standard output holds info's text alone: while the plug-in is loaded, what it prints
    // itself goes to standard error, and info's text is written once its calls are made (a
    // plug-in that ends the process in one leaves no half of it).
    std::cout.flush();
    // Has to follow the flush, or text still buffered in std::cout would end up on standard error.
    aside_standard_output aside;
    std::ostringstream out;
    try {
        describe_plugin(out, plugin, type_codes);
    } catch (...) {
        // On an exception the text gathered so far is still printed, after restoring, and the same
        // exception goes on to the caller. Spec disagreements take this path with their tables
        // complete.
        aside.restore();
        std::cout << out.str();
        throw;
    }
    aside.restore();
    std::cout << out.str();
    return qel_exit_ok;
}
