#include "plugin_finder.h"

#include "host_failure.h"
#include "loading/own_file.h"
#include "loading/plugin_location.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

std::string own_plugin_dir()
{
    const std::string file = qel_file_containing(reinterpret_cast<const void*>(&qel_obs_locate_plugin));
    if (file.empty())
        return qel_plugin_dir_near(".", {"../plugins", "../../qel/plugins"});
    std::error_code failed;
    std::filesystem::path real = std::filesystem::canonical(file, failed);
    if (failed)
        real = file;
    return qel_plugin_dir_near(real.parent_path().string(), {"../plugins", "../../qel/plugins"});
}

} // namespace

std::string qel_obs_locate_plugin(const qel_obs_config& config)
{
    const auto search_path = qel_plugin_search_path({}, std::getenv(qel_plugin_path_variable), own_plugin_dir());
    if (auto found = qel_find_named_plugin(config.plugin, search_path))
        return *found;
    std::string folders;
    for (const auto& folder : search_path)
        folders += (folders.empty() ? "" : ", ") + folder.path;
    fail_runtime(std::string("the qel plug-in ") + config.plugin + " is in none of " + folders + "; put its folder in "
                 + qel_plugin_path_variable);
}
