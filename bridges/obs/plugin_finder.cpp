// SPDX-License-Identifier: MIT
#include "plugin_finder.h"

#include "qel_failure.h"
#include "loading/own_file.h"
#include "loading/plugin_location.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// The qel plug-in folder relative to the folder of the source's real file (links followed):
// <build>/plugins beside <build>/obs-plugins, lib/qel/plugins two up from OBS's multiarch
// plug-in folder; then that folder itself, where an out-of-tree build puts both.
std::vector<std::string> own_plugin_dirs()
{
    const std::string file = qel_real_file_containing(reinterpret_cast<const void*>(&qel_obs_locate_plugin));
    const std::string dir = file.empty() ? std::string(".") : std::filesystem::path(file).parent_path().string();
    return {qel_plugin_dir_near(dir, {"../plugins", "../../qel/plugins"}), dir};
}

} // namespace

std::string qel_obs_locate_plugin(const qel_obs_config& config)
{
    const auto search_path = qel_plugin_search_path({}, std::getenv(qel_plugin_path_variable), own_plugin_dirs(),
                                                      {"", "the source's own"});
    if (auto found = qel_find_named_plugin(config.plugin, search_path))
        return *found;
    std::string folders;
    for (const auto& folder : search_path)
        folders += (folders.empty() ? "" : ", ") + folder.path;
    qel_fail(qel_failure_kind::plugin, std::string("the qel plug-in ") + config.plugin + " is in none of " + folders + "; put its folder in "
                 + qel_plugin_path_variable);
}
