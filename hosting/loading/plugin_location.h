// SPDX-License-Identifier: MIT
// Where a front end finds plug-ins: a search path of folders, and plug-ins named in it.
//
// The search path is, in this order: the folders the user gave, the folders of the
// QEL_PLUGIN_PATH environment variable (colon-separated), and the front end's own plug-in
// folders (beside the executable, or beside a loaded front end's own file). A plug-in named
// without a '/' is looked up in these folders, the first holding it winning; a name with a '/'
// is a path and used as it stands.
//
// Thread: any; the functions read the file system and the environment, nothing else.
// Throws: qel_locate_plugin throws qel_failure (plugin) for a name found nowhere.
#pragma once

#include <optional>
#include <string>
#include <vector>

inline constexpr char qel_plugin_path_variable[] = "QEL_PLUGIN_PATH";

// How the front end names, in what it prints, the folders the user gave and its own folder;
// the variable's folders are named by the variable.
struct qel_search_path_origins {
    std::string given;
    std::string own;
};

struct qel_plugin_folder {
    std::string path;
    std::string origin;   // one of qel_search_path_origins, or QEL_PLUGIN_PATH
};

// An executable front end's own plug-in folder: <exe>/../plugins in the build tree,
// <exe>/../lib/qel/plugins in an installed tree; the first that exists, else the installed one.
std::string qel_own_plugin_dir();

// The first of `relative_dirs`, taken from `anchor_dir`, that is a folder; else the last of
// them, so that a message about a missing plug-in names the place it is installed to. For
// front ends that are not executables: a bridge loaded by another program looks beside its
// own file (loading/own_file.h). Empty when `relative_dirs` is.
std::string qel_plugin_dir_near(const std::string& anchor_dir, const std::vector<std::string>& relative_dirs);

// The search path from its three sources. Empty entries of the variable are skipped rather
// than read as the current folder, so that a stray colon never makes a front end load whatever
// lies where it happens to run. A folder named twice is kept at its first place only.
std::vector<qel_plugin_folder> qel_plugin_search_path(const std::vector<std::string>& plugin_dirs,
                                                      const char* plugin_path_variable,
                                                      const std::string& own_dir,
                                                      const qel_search_path_origins& origins);
// The same with several own folders, in their order (a bridge: its plug-in folder, then the
// folder of its own file).
std::vector<qel_plugin_folder> qel_plugin_search_path(const std::vector<std::string>& plugin_dirs,
                                                      const char* plugin_path_variable,
                                                      const std::vector<std::string>& own_dirs,
                                                      const qel_search_path_origins& origins);
// The same with the environment's QEL_PLUGIN_PATH and qel_own_plugin_dir().
std::vector<qel_plugin_folder> qel_plugin_search_path(const std::vector<std::string>& plugin_dirs,
                                                      const qel_search_path_origins& origins);

// A name's file in the first folder that holds it. NAME is tried as NAME.so, then as it
// stands (so "render.dorvalen.tunnel" and "render.dorvalen.tunnel.so" both work).
std::optional<std::string> qel_find_named_plugin(const std::string& name,
                                                 const std::vector<qel_plugin_folder>& search_path);

// The file to load for a plug-in the user named: a path (with a '/') as it stands; a name
// through the search path; empty means `default_name`. Throws qel_failure (plugin) naming
// every folder searched when a name is found nowhere; the front end adds how its user
// extends the path.
std::string qel_locate_plugin(const std::string& name_or_path, const std::vector<qel_plugin_folder>& search_path,
                              const std::string& default_name);

// The plug-in name of a file: its file name without a trailing ".so".
std::string qel_plugin_name_of(const std::string& path);
