#include "commands/plugin_options.h"

#include "command_failure.h"
#include "commands/option_values.h"
#include "loading/plugin_location.h"
#include "tunnel_defaults.h"

namespace {

// Module classes are numbered by the plug-in's own count; this bounds what usage accepts.
constexpr long long most_module_index = 999;

const qel_search_path_origins origins{"--plugin-dir", "qel-host's own"};

} // namespace

bool qel_plugin_options::take_plugin_dir(qel_command_line& line, const std::string& name)
{
    if (name != "--plugin-dir")
        return false;
    plugin_dirs.push_back(line.take_value());
    if (plugin_dirs.back().empty())
        fail_usage("--plugin-dir: the folder name is empty");
    return true;
}

bool qel_plugin_options::take(qel_command_line& line, const std::string& name, qel_scene_settings& scene)
{
    if (take_plugin_dir(line, name))
        return true;
    if (name == "--plugin") {
        scene.plugin_path = line.take_value();
        if (scene.plugin_path.empty())
            fail_usage("--plugin: the path is empty");
        return true;
    }
    if (name == "--module") {
        scene.module_index = std::int32_t(qel_parse_integer(name, line.take_value(), 0, most_module_index));
        scene.module_label = name + " " + std::to_string(scene.module_index);
        return true;
    }
    return false;
}

std::vector<qel_plugin_folder> qel_plugin_options::search_path() const
{
    return qel_plugin_search_path(plugin_dirs, origins);
}

std::string qel_plugin_options::locate(const std::string& plugin) const
{
    try {
        return qel_locate_plugin(plugin, search_path(), qel_tunnel_plugin_name);
    } catch (const qel_failure& failure) {
        fail_runtime(std::string(failure.what()) + "; give its path, or the folder with --plugin-dir or "
                         + qel_plugin_path_variable,
                     failure.kind());
    }
}
