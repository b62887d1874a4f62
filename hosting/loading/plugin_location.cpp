// SPDX-License-Identifier: MIT
#include "loading/plugin_location.h"

#include "qel_failure.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// Works out which folders may hold plug-ins and finds a plug-in file in them. The search path runs
// from the folders the caller gives, through those in the environment variable, to the program's
// own; empty and repeated folders are dropped, the first mention keeping its place. Lookup walks
// that path in order and takes the first match. A name containing a slash bypasses the search and
// is returned as it stands, without a check that it exists.
constexpr char plugin_suffix[] = ".so";

// Falls back to the current directory when the link to the running executable cannot be read.
std::filesystem::path exe_dir()
{
    std::error_code failed;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", failed);
    return failed ? std::filesystem::path(".") : exe.parent_path();
}

std::filesystem::path build_tree_dir(const std::filesystem::path& dir)
{
    // Purely textual: "/opt/app/bin" gives "/opt/app/plugins", and "." gives "../plugins", which
    // is how qel_own_plugin_dir() gets a relative folder.
    return (dir / ".." / "plugins").lexically_normal();
}

std::filesystem::path installed_dir(const std::filesystem::path& dir)
{
    return (dir / ".." / "lib" / "qel" / "plugins").lexically_normal();
}

bool ends_with_suffix(const std::string& name)
{
    // sizeof counts the terminating null, so n is 3. The name must be longer than that: ".so"
    // alone does not count as having the suffix.
    const std::size_t n = sizeof plugin_suffix - 1;
    return name.size() > n && name.compare(name.size() - n, n, plugin_suffix) == 0;
}

// Two spellings of one folder (a trailing slash, "a/../b", a symbolic link) compare equal.
std::string folder_key(const std::string& path)
{
    std::error_code failed;
    // The weak form also accepts folders that do not exist. The key serves comparison only; the
    // search path keeps the spelling it was given.
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, failed);
    return failed ? std::filesystem::path(path).lexically_normal().string() : canonical.string();
}

} // namespace

std::string qel_own_plugin_dir()
{
    const std::filesystem::path dir = exe_dir();
    // Order matters: the build tree wins if it exists, and the installed folder, being last, is
    // also the answer when neither does.
    return qel_plugin_dir_near(dir.string(), {build_tree_dir(".").string(), installed_dir(".").string()});
}

std::string qel_plugin_dir_near(const std::string& anchor_dir, const std::vector<std::string>& relative_dirs)
{
    // Guards the back() below, which is undefined on an empty vector.
    if (relative_dirs.empty())
        return {};
    std::error_code failed;
    for (const auto& relative : relative_dirs) {
        const std::filesystem::path candidate = (std::filesystem::path(anchor_dir) / relative).lexically_normal();
        if (std::filesystem::is_directory(candidate, failed))
            return candidate.string();
    }
    // No candidate exists, so the last one is returned regardless; callers cannot take the result
    // for an existing folder.
    return (std::filesystem::path(anchor_dir) / relative_dirs.back()).lexically_normal().string();
}

std::vector<qel_plugin_folder> qel_plugin_search_path(const std::vector<std::string>& plugin_dirs,
                                                      const char* plugin_path_variable,
                                                      const std::string& own_dir,
                                                      const qel_search_path_origins& origins)
{
    // Naming the vector type selects the overload below; a bare {own_dir} would match this one
    // again and recurse without end.
    return qel_plugin_search_path(plugin_dirs, plugin_path_variable, std::vector<std::string>{own_dir}, origins);
}

std::vector<qel_plugin_folder> qel_plugin_search_path(const std::vector<std::string>& plugin_dirs,
                                                      const char* plugin_path_variable,
                                                      const std::vector<std::string>& own_dirs,
                                                      const qel_search_path_origins& origins)
{
    std::vector<qel_plugin_folder> folders;
    std::vector<std::string> keys;
    auto add = [&](const std::string& path, const std::string& origin) {
        if (path.empty())
            return;
        // Compared by key, so a folder listed twice keeps its first position and origin.
        std::string key = folder_key(path);
        for (const auto& seen : keys)
            if (seen == key)
                return;
        keys.push_back(std::move(key));
        folders.push_back({path, origin});
    };
    for (const auto& dir : plugin_dirs)
        add(dir, origins.given);
    if (plugin_path_variable != nullptr) {
        const std::string value = plugin_path_variable;
        std::size_t start = 0;
        // The <= lets an empty piece at the end be visited too; add drops it. For "/a:/b", of size
        // 5, the pieces start at 0 and 3; the second finds no colon, min gives 5, start becomes 6
        // and the loop ends.
        while (start <= value.size()) {
            const std::size_t colon = std::min(value.find(':', start), value.size());
            add(value.substr(start, colon - start), qel_plugin_path_variable);
            start = colon + 1;
        }
    }
    for (const auto& dir : own_dirs)
        add(dir, origins.own);
    return folders;
}

std::vector<qel_plugin_folder> qel_plugin_search_path(const std::vector<std::string>& plugin_dirs,
                                                      const qel_search_path_origins& origins)
{
    return qel_plugin_search_path(plugin_dirs, std::getenv(qel_plugin_path_variable), qel_own_plugin_dir(), origins);
}

std::optional<std::string> qel_find_named_plugin(const std::string& name,
                                                 const std::vector<qel_plugin_folder>& search_path)
{
    // Only plain file names are looked up, so a name cannot lead out of the folder being searched.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return std::nullopt;
    // Both spellings are tried in one folder before the next: "blur" looks for "blur.so", then
    // "blur", so a plain "blur" in an earlier folder beats "blur.so" in a later one. "blur.so" is
    // tried only as written.
    std::vector<std::string> file_names;
    if (!ends_with_suffix(name))
        file_names.push_back(name + plugin_suffix);
    file_names.push_back(name);
    for (const auto& folder : search_path) {
        for (const auto& file_name : file_names) {
            const std::filesystem::path candidate = std::filesystem::path(folder.path) / file_name;
            // Anything but a folder counts as found, a broken link included, so that an
            // unreadable or broken file of that name is reported when loaded instead of being
            // passed over for one further down the path.
            std::error_code failed;
            const auto entry = std::filesystem::symlink_status(candidate, failed);
            if (failed || !std::filesystem::exists(entry))
                continue;
            // Unlike symlink_status, this follows links, so a link to a folder is passed over like
            // the folder itself.
            const auto target = std::filesystem::status(candidate, failed);
            if (!failed && std::filesystem::is_directory(target))
                continue;
            return candidate.string();
        }
    }
    return std::nullopt;
}

std::string qel_locate_plugin(const std::string& name_or_path, const std::vector<qel_plugin_folder>& search_path,
                              const std::string& default_name)
{
    // If the default is empty too, the lookup refuses it and the failure below is raised.
    const std::string& name = name_or_path.empty() ? default_name : name_or_path;
    if (name.find('/') != std::string::npos)
        return name;
    if (auto found = qel_find_named_plugin(name, search_path))
        return *found;
    std::string message = "no plug-in " + name + " in the search path (";
    if (search_path.empty())
        message += "which is empty";
    for (std::size_t i = 0; i < search_path.size(); ++i)
        message += (i ? ", " : "") + search_path[i].path;
    message += ")";
    qel_fail(qel_failure_kind::plugin, message);
}

std::string qel_plugin_name_of(const std::string& path)
{
    // "/x/blur.so" gives "blur", "blur.so.1" stays whole, and a path ending in a slash gives an
    // empty name.
    std::string name = std::filesystem::path(path).filename().string();
    if (ends_with_suffix(name))
        name.resize(name.size() - (sizeof plugin_suffix - 1));
    return name;
}
