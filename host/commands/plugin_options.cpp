#include "commands/plugin_options.h"

#include "host_failure.h"
#include "commands/option_values.h"
#include "loading/plugin_location.h"

namespace {

// Module classes are numbered by the plug-in's own count; this bounds what usage accepts.
constexpr long long most_module_index = 999;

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
        return true;
    }
    return false;
}

std::string qel_plugin_options::locate(const std::string& plugin) const
{
    return qel_locate_plugin(plugin, qel_plugin_search_path(plugin_dirs));
}
