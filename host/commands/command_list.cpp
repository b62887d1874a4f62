// qel-host list: every plug-in in the search path, with its module classes' paths and
// summaries. A shared object that is not a usable plug-in is reported on standard error and
// skipped; other files (a build folder's own, notes) are only counted. Neither ends the listing.
// Each plug-in is opened in a child process with a time limit, as check runs its tests, so
// that one that crashes or never answers is skipped, named, and the others are still listed.
#include "commands/commands.h"

#include "check/isolated_run.h"
#include "commands/command_line.h"
#include "command_failure.h"
#include "commands/option_values.h"
#include "loading/module_session.h"
#include "loading/text_string.h"
#include "loading/plugin_library.h"
#include "loading/plugin_location.h"
#include "commands/plugin_options.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

const char qel_list_help[] =
    "usage: qel-host list [options]\n"
    "\n"
    "Prints the plug-in search path, then every plug-in found in it: its name (the file name\n"
    "without .so), its file, and the module path and summary of each of its module classes.\n"
    "Every shared object in a plug-in folder (a name ending in .so, or an ELF file) is tried;\n"
    "one that is not a usable plug-in is reported on standard error and skipped. Other files\n"
    "and folders are passed over, counted in the last line. A plug-in that --plugin NAME would\n"
    "not pick, because a file of that name comes earlier in the search path, is marked so.\n"
    "\n"
    "  --plugin-dir DIR       search DIR first; may be given more than once, searched in the\n"
    "                         order given (default: none)\n"
    "  --timeout SECONDS      time limit of opening each plug-in and describing its module\n"
    "                         classes, in a child process of its own (default 10); a plug-in\n"
    "                         that crashes or does not answer within it is skipped\n"
    "\n"
    "The search path: the --plugin-dir folders, then the folders of QEL_PLUGIN_PATH\n"
    "(colon-separated; default: unset), then qel-host's own plug-in folder (../plugins in\n"
    "the build tree, ../lib/qel/plugins when installed, beside the executable).\n"
    "\n"
    "Exit codes: 0 listed (also when files were skipped), 2 bad usage.\n";

namespace {

struct folder_entry {
    std::string path;
    std::string name;
};

// The folder's entries by file name, or nothing when it cannot be read (reported).
std::vector<folder_entry> entries_of(const qel_plugin_folder& folder)
{
    std::vector<folder_entry> entries;
    std::error_code failed;
    std::filesystem::directory_iterator it(folder.path, failed);
    if (failed) {
        std::cerr << "qel-host: list: skipped folder " << folder.path << " (" << folder.origin
                  << "): " << failed.message() << "\n";
        return entries;
    }
    for (const std::filesystem::directory_iterator end; it != end; it.increment(failed)) {
        if (failed)
            break;
        entries.push_back({it->path().string(), it->path().filename().string()});
    }
    if (failed)
        std::cerr << "qel-host: list: folder " << folder.path << " could not be read to the end: "
                  << failed.message() << "\n";
    std::sort(entries.begin(), entries.end(),
              [](const folder_entry& a, const folder_entry& b) { return a.name < b.name; });
    return entries;
}

// Worth trying as a plug-in: named as shared objects are, or an ELF file whatever its name.
// Folders, and what a build leaves beside its plug-ins (CMakeCache.txt, Makefile, ...), are not.
bool looks_like_shared_object(const std::string& path, const std::string& name)
{
    const std::size_t so = name.find(".so");
    if (so != std::string::npos && (so + 3 == name.size() || name[so + 3] == '.'))
        return true;
    std::error_code failed;
    if (!std::filesystem::is_regular_file(path, failed))
        return false;
    char magic[4] = {};
    std::ifstream(path, std::ios::binary).read(magic, sizeof magic);
    return magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

constexpr double default_timeout = 10.0;
constexpr double most_timeout = 86400.0;

// In the child: the listing's lines as details, each module class in turn.
void describe_in_child(qel_check_context& context)
{
    context.step("opening the plug-in (get_num_modules)");
    auto library = qel_plugin_library::open(context.plugin_path());
    for (std::int32_t index = 0; index < library->module_count(); ++index) {
        context.step("module " + std::to_string(index) + ": create_new_module, describe, create_parameters");
        qel_module_session session(library, index);
        const qel_module_descriptor& d = session.descriptor();
        context.detail("  module " + std::to_string(index) + "  " + qel_printable(qel_to_string(d.module_path)));
        context.detail("            " + qel_printable(qel_to_string(d.summary)));
    }
    context.pass(std::to_string(library->module_count()));
}

// The plug-in's listing, whole, or a failure (thrown); nothing is printed of a plug-in that
// fails half-way through. A fault after the listing was whole (at unloading, at exit) is
// reported beside it.
std::string describe_plugin(const std::string& path, double timeout)
{
    const qel_check_test probe{"list", "", 1, false, describe_in_child};
    qel_check_settings settings;
    settings.plugin_path = path;
    qel_isolation isolation;
    isolation.timeout_seconds = timeout;
    isolation.output_label = "list: " + path;
    const qel_check_result result = qel_run_isolated(probe, settings, 0, isolation);
    const bool starts_with_path = result.message.compare(0, path.size() + 1, path + ":") == 0;
    if (result.reported != qel_check_verdict::pass)
        fail_runtime(starts_with_path ? result.message : path + ": " + result.message);
    if (result.verdict != qel_check_verdict::pass) {
        std::cout.flush();
        std::cerr << "qel-host: list: " << path << ": listed, but " << result.message << "\n";
    }
    std::string text;
    for (const auto& line : result.details)
        text += line + "\n";
    return text;
}

} // namespace

int qel_command_list(const std::vector<std::string>& args)
{
    qel_command_line line("list", args, qel_list_help);
    qel_plugin_options plugin_options;
    double timeout = default_timeout;
    while (!line.done()) {
        if (!line.at_option())
            fail_usage("list takes no argument " + line.take_positional() + " (see qel-host list --help)");
        const std::string name = line.option_name();
        if (name == "--help" || name == "-h") {
            line.take_flag();
            std::cout << qel_list_help;
            return qel_exit_ok;
        }
        if (name == "--timeout") {
            const std::string text = line.take_value();
            const float value = qel_parse_float(name, text);
            if (!(value > 0.0f) || double(value) > most_timeout)
                fail_usage(name + " " + text + ": must be above 0 and at most " + std::to_string(long(most_timeout)));
            timeout = double(value);
        } else if (!plugin_options.take_plugin_dir(line, name)) {
            line.unknown_option();
        }
    }

    const auto search_path = plugin_options.search_path();
    std::cout << "search path:\n";
    for (const auto& folder : search_path)
        std::cout << "  " << folder.path << "  (" << folder.origin << ")\n";

    int listed = 0;
    int skipped = 0;
    int passed_over = 0;
    for (const auto& folder : search_path) {
        for (const auto& entry : entries_of(folder)) {
            if (!looks_like_shared_object(entry.path, entry.name)) {
                ++passed_over;
                continue;
            }
            std::string listing;
            try {
                listing = describe_plugin(entry.path, timeout);
            } catch (const std::exception& failure) {
                std::cout.flush();
                std::cerr << "qel-host: list: skipped " << failure.what() << "\n";
                ++skipped;
                continue;
            }
            const std::string name = qel_plugin_name_of(entry.name);
            const auto picked = qel_find_named_plugin(name, search_path);
            std::cout << "\n" << name << "  " << entry.path;
            if (picked && *picked != entry.path)
                std::cout << "  (not picked by name: --plugin " << name << " loads " << *picked << ")";
            std::cout << "\n" << listing;
            ++listed;
        }
    }
    std::cout << "\n" << listed << (listed == 1 ? " plug-in" : " plug-ins") << " found";
    if (skipped > 0)
        std::cout << ", " << skipped << (skipped == 1 ? " file" : " files") << " skipped (see the messages above)";
    if (passed_over > 0)
        std::cout << ", " << passed_over << (passed_over == 1 ? " other file" : " other files")
                  << " passed over (not shared objects)";
    std::cout << "\n";
    return qel_exit_ok;
}
