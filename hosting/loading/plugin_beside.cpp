// SPDX-License-Identifier: MIT
#include "loading/plugin_beside.h"

#include "loading/own_file.h"
#include "loading/plugin_location.h"
#include "qel_failure.h"

#include <cstdlib>
#include <filesystem>

// Derives the anchor folder from the binary holding this code, builds the search path from the
// environment and that folder, and returns the first match for the name, or fails with a message
// listing the folders tried.
std::string qel_locate_plugin_beside_own_file(const std::string& name, const std::vector<std::string>& relative_dirs,
                                              const std::string& own_origin)
{
    // This function is linked into the front end's own file: its address names that file.
    const std::string file = qel_real_file_containing(reinterpret_cast<const void*>(&qel_locate_plugin_beside_own_file));
    // With no file known for the address, the current folder becomes the anchor, so the search
    // still runs.
    const std::string dir = file.empty() ? std::string(".") : std::filesystem::path(file).parent_path().string();
    const auto search_path = qel_plugin_search_path({}, std::getenv(qel_plugin_path_variable),
                                                    std::vector<std::string>{qel_plugin_dir_near(dir, relative_dirs), dir},
                                                    {"", own_origin});
    if (auto found = qel_find_named_plugin(name, search_path))
        return *found;
    // Folders are joined in search order, so two entries read as "a, b".
    std::string folders;
    for (const auto& folder : search_path)
        folders += (folders.empty() ? "" : ", ") + folder.path;
    qel_fail(qel_failure_kind::plugin, "the qel plug-in " + name + " is in none of " + folders + "; put its folder in "
                                           + qel_plugin_path_variable);
}
