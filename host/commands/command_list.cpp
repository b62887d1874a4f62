// SPDX-License-Identifier: MIT
// qel-host list: every plug-in in the search path, with its module classes' paths and
// summaries, and every frei0r plug-in, with its type and parameters and whether it is one of
// this project's bridges. A plug-in that fails is reported on standard error and skipped; a
// shared object that is neither kind of plug-in is counted in one line (named with --all);
// other files (a build folder's own, notes) are only counted. None ends the listing. Each
// file is opened in a child process with a time limit, as check runs its tests, so that one
// that crashes or never answers is skipped, named, and the others are still listed.
#include "commands/commands.h"

#include "check/isolation/isolated_run.h"
#include "commands/command_line.h"
#include "commands/list_probe.h"
#include "command_failure.h"
#include "commands/option_values.h"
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
    "frei0r plug-ins found there are listed too: their type (source, filter, mixer), name,\n"
    "version, author, explanation and parameters, and, for this project's bridges, the qel\n"
    "plug-in and module class they show. Every shared object in a plug-in folder (a name\n"
    "ending in .so, or an ELF file) is tried; a plug-in that fails is reported on standard\n"
    "error and skipped; shared objects that are neither kind of plug-in are counted in the\n"
    "last line. Other files and folders are passed over, counted there too. A plug-in that\n"
    "--plugin NAME would not pick, because a file of that name comes earlier in the search\n"
    "path, is marked so.\n"
    "\n"
    "  --plugin-dir DIR       search DIR first; may be given more than once, searched in the\n"
    "                         order given; a DIR that is not a folder is refused (default:\n"
    "                         none)\n"
    "  --timeout SECONDS      time limit of opening each plug-in and describing its module\n"
    "                         classes, in a child process of its own (default 10); a plug-in\n"
    "                         that crashes or does not answer within it is skipped\n"
    "  --all, --verbose       also name each shared object that is no plug-in, with why, on\n"
    "                         standard error (default: they are counted in the last line)\n"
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

enum class file_kind { qel, frei0r, other };

struct file_listing {
    file_kind kind = file_kind::other;
    std::string text;   // the listing's lines; for another file, why it is no plug-in
};

// A fault after the listing was whole, in list's words: the isolation's "reported, but ..."
// becomes "listed, but ...", and what was reported (the kind of file) is no news.
std::string listed_but(std::string message)
{
    const std::size_t report = message.find("; report was: ");
    if (report != std::string::npos)
        message.erase(report);
    const std::string reported = "reported, ";
    if (message.rfind(reported, 0) == 0)
        return "listed, " + message.substr(reported.size());
    return "listed, but " + message;
}

// The file's listing, whole, or a failure (thrown); nothing is printed of a plug-in that fails
// half-way through. A fault after the listing was whole (at unloading, at exit) is reported
// beside it.
file_listing describe_file(const std::string& path, double timeout)
{
    const qel_check_test probe{"list", "", 1, false, qel_list_probe};
    qel_check_settings settings;
    settings.plugin_path = path;
    qel_isolation isolation;
    isolation.timeout_seconds = timeout;
    isolation.output_label = "list: " + path;
    const qel_check_result result = qel_run_isolated(probe, settings, 0, isolation);
    const auto with_path = [&](const std::string& message) {
        return message.compare(0, path.size() + 1, path + ":") == 0 ? message : path + ": " + message;
    };
    if (result.reported != qel_check_verdict::pass)
        fail_runtime(with_path(result.message));
    const std::string& said = result.reported_message;
    if (said.rfind(qel_list_probe_other, 0) == 0)
        return {file_kind::other, with_path(said.substr(sizeof qel_list_probe_other - 1))};
    if (result.verdict != qel_check_verdict::pass) {
        std::cout.flush();
        std::cerr << "qel-host: list: " << path << ": " << listed_but(result.message) << "\n";
    }
    file_listing listing{said == qel_list_probe_frei0r ? file_kind::frei0r : file_kind::qel, ""};
    for (const auto& line : result.details)
        listing.text += line + "\n";
    return listing;
}

} // namespace

int qel_command_list(const std::vector<std::string>& args)
{
    qel_command_line line("list", args, qel_list_help);
    qel_plugin_options plugin_options;
    double timeout = default_timeout;
    bool name_others = false;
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
        } else if (name == "--all" || name == "--verbose") {
            line.take_flag();
            name_others = true;
        } else if (!plugin_options.take_plugin_dir(line, name)) {
            line.unknown_option();
        }
    }

    const auto search_path = plugin_options.search_path();
    std::cout << "search path:\n";
    for (const auto& folder : search_path)
        std::cout << "  " << folder.path << "  (" << folder.origin << ")\n";

    int listed = 0;
    int frei0r = 0;
    int bridges = 0;
    int skipped = 0;
    int not_plugins = 0;
    int passed_over = 0;
    for (const auto& folder : search_path) {
        for (const auto& entry : entries_of(folder)) {
            if (!looks_like_shared_object(entry.path, entry.name)) {
                ++passed_over;
                continue;
            }
            file_listing listing;
            try {
                listing = describe_file(entry.path, timeout);
            } catch (const std::exception& failure) {
                std::cout.flush();
                std::cerr << "qel-host: list: skipped " << failure.what() << "\n";
                ++skipped;
                continue;
            }
            if (listing.kind == file_kind::other) {
                if (name_others) {
                    std::cout.flush();
                    std::cerr << "qel-host: list: skipped " << listing.text << "\n";
                    ++skipped;
                } else {
                    ++not_plugins;
                }
                continue;
            }
            const std::string name = qel_plugin_name_of(entry.name);
            std::cout << "\n" << name << "  " << entry.path;
            if (listing.kind == file_kind::qel) {
                const auto picked = qel_find_named_plugin(name, search_path);
                if (picked && *picked != entry.path)
                    std::cout << "  (not picked by name: --plugin " << name << " loads " << *picked << ")";
            } else {
                ++frei0r;
                bridges += listing.text.find("; this project's bridge to ") != std::string::npos;
            }
            std::cout << "\n" << listing.text;
            ++listed;
        }
    }
    std::cout << "\n" << listed << (listed == 1 ? " plug-in" : " plug-ins") << " found";
    if (frei0r > 0)
        std::cout << " (" << frei0r << " frei0r, " << bridges << " of them this project's "
                  << (bridges == 1 ? "bridge" : "bridges") << ")";
    if (skipped > 0)
        std::cout << ", " << skipped << (skipped == 1 ? " file" : " files") << " skipped (see the messages above)";
    if (not_plugins > 0)
        std::cout << ", " << not_plugins << (not_plugins == 1 ? " shared object" : " shared objects")
                  << " that are no plug-ins passed over (--all names them)";
    if (passed_over > 0)
        std::cout << ", " << passed_over << (passed_over == 1 ? " other file" : " other files")
                  << " passed over (not shared objects)";
    std::cout << "\n";
    return qel_exit_ok;
}
