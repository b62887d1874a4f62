// SPDX-License-Identifier: MIT
#include "commands/plugin_options.h"

#include "command_failure.h"
#include "commands/option_values.h"
#include "loading/plugin_location.h"
#include "engine_conventions.h"

#include <filesystem>

namespace {

// Module classes are numbered by the plug-in's own count; this bounds what usage accepts
// (of --module and of --child's MODULE).
constexpr long long most_module_index = 999;

const qel_search_path_origins origins{"--plugin-dir", "qel-host's own"};

} // namespace

// The folder is stored first and checked after. A refused value ends in fail_usage, so true is
// returned only for a folder that exists.
bool qel_plugin_options::take_plugin_dir(qel_command_line& line, const std::string& name)
{
    if (name != "--plugin-dir")
        return false;
    plugin_dirs.push_back(line.take_value());
    const std::string& dir = plugin_dirs.back();
    if (dir.empty())
        fail_usage("--plugin-dir: the folder name is empty");
    // A mistyped folder would otherwise only make the search come up empty.
    std::error_code failed;
    // The error_code overloads return false instead of throwing std::filesystem_error, so a path
    // that cannot be examined is also refused as a usage failure naming the option.
    if (!std::filesystem::exists(dir, failed))
        fail_usage("--plugin-dir " + dir + ": no such folder");
    if (!std::filesystem::is_directory(dir, failed))
        fail_usage("--plugin-dir " + dir + ": not a folder");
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
        // The bound of 999 is what makes the narrowing to int32_t lossless.
        scene.module_index = std::int32_t(qel_parse_integer(name, line.take_value(), 0, most_module_index));
        // Built from the parsed number, not from the text as typed.
        scene.module_label = name + " " + std::to_string(scene.module_index);
        return true;
    }
    return false;
}

bool qel_plugin_options::take_child(qel_command_line& line, const std::string& name, qel_scene_settings& scene)
{
    if (name != "--child")
        return false;
    const std::string child = line.take_value();
    scene.child_label = "--child " + child;
    if (child == "cube" || child == "none") {
        scene.child = child == "cube" ? qel_child_kind::cube : qel_child_kind::none;
        return true;
    }
    if (child.empty())
        fail_usage("--child: the child is cube, none or PLUGIN[:MODULE]; the value is empty");
    std::string plugin = child;
    std::int32_t module = 0;
    // A negative MODULE is a module number too: the plug-in's range, named when it is open,
    // refuses it as it refuses one too large.
    const std::size_t colon = child.rfind(':');
    const std::size_t digits = colon == std::string::npos ? colon : colon + (child.compare(colon + 1, 1, "-") == 0 ? 2 : 1);
    if (colon != std::string::npos && digits < child.size()
        && child.find_first_not_of("0123456789", digits) == std::string::npos) {
        plugin = child.substr(0, colon);
        module = std::int32_t(qel_parse_integer("--child " + child + ": MODULE", child.substr(colon + 1),
                                                -most_module_index, most_module_index));
    }
    if (plugin.empty())
        fail_usage("--child " + child + ": the plug-in name is empty");
    scene.child = qel_child_kind::module;
    scene.child_plugin_path = plugin;
    scene.child_module_index = module;
    return true;
}

// Call it once every option is taken: locate() builds the search path from plugin_dirs as it
// stands then, and --plugin-dir may follow --plugin. A cube or no child is skipped, because an
// empty name would resolve to the tunnel plug-in.
void qel_plugin_options::locate_plugins(qel_scene_settings& scene) const
{
    scene.plugin_path = locate(scene.plugin_path);
    if (scene.child == qel_child_kind::module)
        scene.child_plugin_path = locate(scene.child_plugin_path);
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
        // Adds the advice but passes the kind on, so callers still tell failures apart by it.
        fail_runtime(std::string(failure.what()) + "; give its path, or the folder with --plugin-dir or "
                         + qel_plugin_path_variable,
                     failure.kind());
    }
}
