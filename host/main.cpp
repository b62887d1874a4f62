// SPDX-License-Identifier: MIT
// qel-host: a stand-in for the engine that loads render plug-ins, for trying them headless.
#include "commands/commands.h"
#include "commands/name_suggestion.h"
#include "gl/headless_gl.h"
#include "command_failure.h"
#include "output/output_file.h"
#include "watch/supervisor.h"
#include "watch/watch_page.h"

#include <cstring>
#include <string_view>
#include <exception>
#include <iostream>
#include <new>

namespace {

// Also handed to qel_help_option_names() for the suggestion after a mistyped option, so it is
// input to the program as well as text for the user.
const char usage[] =
    "usage: qel-host COMMAND [options]\n"
    "\n"
    "Commands:\n"
    "  info [PLUGIN]     what a plug-in offers: module classes, descriptor texts, parameters\n"
    "  render [options]  render frames of a module headless to PNG files, a contact sheet\n"
    "                    and a video (see qel-host render --help)\n"
    "  view [options]    fly through a module live in a window, steered by keys\n"
    "                    (see qel-host view --help)\n"
    "  list [options]    the plug-ins in the search path, with their module paths and\n"
    "                    summaries (see qel-host list --help)\n"
    "  check [options]   validate a plug-in: each test in a child process of its own, a\n"
    "                    table of verdicts, JSON and JUnit XML (see qel-host check --help)\n"
    "\n"
    "Options:\n"
    "  --help, -h        print this text and exit; qel-host COMMAND --help tells of COMMAND\n"
    "  --version, -V     print qel-host's version, the plug-in interface it loads and the\n"
    "                    GL renderer it would render with, and exit\n"
    "\n"
    "Plug-ins are given by path (with a '/') or by name (render.dorvalen.tunnel, or with .so),\n"
    "looked up in the --plugin-dir folders, then QEL_PLUGIN_PATH (colon-separated folders;\n"
    "default: unset), then qel-host's own plug-in folder.\n"
    "\n"
    "Exit codes: 0 success, 1 a failure while working (plug-in, files, GL), 2 bad usage.\n";

// The GL renderer render would use: a headless context is made to ask.
std::string gl_renderer()
{
    qel_headless_gl gl;
    // A machine without a usable GL still gets its version line: the failure becomes part of the
    // text, and version() goes on to return qel_exit_ok.
    try {
        gl.create();
    } catch (const qel_failure& failure) {
        return std::string("none (") + failure.what() + ")";
    }
    return gl.renderer() + " (" + gl.origin() + ")";
}

// The one place where a failure becomes an exit code: a request that cannot be met is bad
// usage, whatever else failed is a failure while working.
int exit_code_of(qel_failure_kind kind)
{
    return kind == qel_failure_kind::bad_request ? qel_exit_usage : qel_exit_failure;
}

// Each line of a message as a line of qel-host's (a module's spec problems come one a line).
void print_failure(std::string_view message)
{
    // Each pass prints up to the next newline and then cuts that part off. "a\nb" comes out as two
    // prefixed lines, and a message without a newline, even an empty one, as one. On the last pass
    // end is npos, which substr() takes as the whole rest.
    for (;;) {
        const std::size_t end = message.find('\n');
        std::cerr << "qel-host: " << message.substr(0, end) << "\n";
        if (end == std::string_view::npos)
            return;
        message.remove_prefix(end + 1);
    }
}

int version()
{
    std::cout << "qel-host " << QEL_VERSION << "\n"
              << "plug-in interface: render plug-ins exporting get_num_modules, create_new_module and\n"
              << "  destroy_module (C linkage, x86-64 C++ ABI of g++), modules of qel_module with\n"
              << "  int, render, float3, texture, float and float4 parameters\n";
    // Flushed before the GL context is made, so that the lines above are already out if making it
    // takes long, ends the process or writes messages of its own.
    std::cout.flush();
    std::cout << "GL renderer: " << gl_renderer() << "\n";
    return qel_exit_ok;
}

int run(int argc, char** argv)
{
    // Without a command the usage is an error and goes to stderr with the usage exit code; asked
    // for by --help, the same text goes to stdout with success.
    if (argc < 2) {
        std::cerr << usage;
        return qel_exit_usage;
    }
    const std::string command = argv[1];
    // Relies on the check above: with argc at 2 both pointers are equal and args is empty, with
    // argc below 2 the range would run backwards.
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "info")
        return qel_command_info(args);
    if (command == "render")
        return qel_command_render(args);
    if (command == "view")
        return qel_command_view(args);
    if (command == "list")
        return qel_command_list(args);
    if (command == "check")
        return qel_command_check(args);
    if (command == "--version" || command == "-V")
        return version();
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << usage;
        return qel_exit_ok;
    }
    // A dash says an option was meant, not a command.
    if (command.size() > 1 && command[0] == '-') {
        // Only the part before '=' is looked up, so --plugin=x is reported as --plugin; without
        // '=' find() gives npos and the whole word stays. A lone "-" is too short for this branch
        // and is reported as an unknown command.
        const std::string name = command.substr(0, command.find('='));
        fail_usage("unknown option " + name + qel_did_you_mean(name, qel_help_option_names(usage))
                   + " (see qel-host --help)");
    }
    // Nothing is returned after this call, so run() depends on fail_usage() not coming back. A new
    // command has to be added to the tests above, to the usage text and to both lists here.
    fail_usage("unknown command " + command + qel_did_you_mean(command, {"info", "render", "view", "list", "check"})
               + " (the commands are info, render, view, list and check; see qel-host --help)");
}

// Runs the command, and turns a failure into its line and exit code.
int run_reporting(int argc, char** argv)
{
    // Held before any plug-in is loaded: a plug-in that changes the working folder moves no
    // output, and leaves no temporary where the run started.
    (void)qel_start_folder();
    try {
        return run(argc, argv);
    } catch (const qel_failure& failure) {
        qel_watch_note_failure();
        std::cout.flush();
        print_failure(failure.what());
        return exit_code_of(failure.kind());
    } catch (const std::bad_alloc&) {
        qel_watch_note_failure();
        std::cerr << "qel-host: out of memory\n";
        return qel_exit_failure;
    } catch (const std::exception& failure) {
        qel_watch_note_failure();
        std::cerr << "qel-host: " << failure.what() << "\n";
        return qel_exit_failure;
    }
}

// The commands that run a plug-in in a worker process of their own, watched by qel-host
// (watch/supervisor.h), and what their lines say of a worker that did not finish; null for
// the others. list opens each file in a process of its own already, as check runs each test.
const char* watched_command(int argc, char** argv)
{
    if (argc < 2)
        return nullptr;
    const std::string_view command = argv[1];
    if (command == "render" || command == "view")
        return "the run did not finish";
    if (command == "info")
        return "info did not finish";
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const char* unfinished = watched_command(argc, argv);
    if (unfinished == nullptr)
        return run_reporting(argc, argv);
    return qel_run_watched(unfinished, [argc, argv] { return run_reporting(argc, argv); });
}
