// The options that choose a plug-in and a module class, spelled the same by every command:
// --plugin NAME|PATH, --plugin-dir DIR (repeatable) and --module N.
//
// Thread: the command's.
// Throws: take() qel_failure (bad_request) for a malformed value; locate() qel_failure (plugin).
#pragma once

#include "commands/command_line.h"
#include "loading/plugin_location.h"
#include "scene/module_scene.h"

#include <string>
#include <vector>

struct qel_plugin_options {
    std::vector<std::string> plugin_dirs;   // --plugin-dir, in the order given

    // Takes --plugin-dir when the line is at it. False, taking nothing, for any other option.
    bool take_plugin_dir(qel_command_line& line, const std::string& name);
    // Takes --plugin, --plugin-dir or --module into `scene`. False, taking nothing, otherwise.
    bool take(qel_command_line& line, const std::string& name, qel_scene_settings& scene);
    // Resolves a plug-in name or path through the search path these options begin; no name
    // is the tunnel plug-in. Throws qel_failure (plugin) saying how to extend the path.
    std::string locate(const std::string& plugin) const;
    // The search path these options begin, its sources named as qel-host names them.
    std::vector<qel_plugin_folder> search_path() const;
};
