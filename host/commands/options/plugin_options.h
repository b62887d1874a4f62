// SPDX-License-Identifier: MIT
// The options that choose a plug-in and a module class, spelled the same by every command:
// --plugin NAME|PATH, --plugin-dir DIR (repeatable), --module N, and --child
// cube|none|PLUGIN[:MODULE] of the commands that draw a child.
//
// Thread: the command's.
// Throws: the entries' handlers qel_failure (bad_request) for a malformed value; locate()
//   and locate_plugins() qel_failure (plugin).
#pragma once

#include "commands/options/option_table.h"
#include "loading/plugin_location.h"
#include "scene/module_scene.h"

#include <string>
#include <vector>

extern const char qel_plugin_option_help[];
extern const char qel_plugin_dir_option_help[];

struct qel_plugin_options {
    std::vector<std::string> plugin_dirs;   // --plugin-dir, in the order given

    // The options as entries of a command's table (option_table.h), each with its
    // help row: the text given, or the one the commands share. --module's text is the
    // command's own ("the module class to check (default 0)"). The entries set these options
    // and `scene`, which must outlive the table.
    qel_option plugin_option(qel_scene_settings& scene, std::string help = qel_plugin_option_help);
    qel_option plugin_dir_option(std::string help = qel_plugin_dir_option_help);
    qel_option module_option(qel_scene_settings& scene, std::string help);
    // --child into `scene`: cube, none, or PLUGIN[:MODULE], a plug-in name or path searched
    // like --plugin and module class MODULE of it (default 0), MODULE read after the last ':'
    // when only digits follow it (a path may hold ':').
    qel_option child_option(qel_scene_settings& scene, std::string help);
    // Resolves the scene's plug-in and its child's plug-in, when the child is a module, as
    // locate() does.
    void locate_plugins(qel_scene_settings& scene) const;
    // Resolves a plug-in name or path through the search path these options begin; no name
    // is the tunnel plug-in. Throws qel_failure (plugin) saying how to extend the path.
    std::string locate(const std::string& plugin) const;
    // The search path these options begin, its sources named as qel-host names them.
    std::vector<qel_plugin_folder> search_path() const;

private:
    void add_plugin_dir(const std::string& dir);
};
