// SPDX-License-Identifier: MIT
// How a front end that another program loads (a frei0r bridge, the OBS source) finds its qel
// plug-in: through the folders of QEL_PLUGIN_PATH, then the qel plug-in folder beside the real
// file this code is linked into (symbolic links followed, so that a folder of links the host
// scans still leads to the build or install the links point into), then that file's folder
// itself, where an out-of-tree build puts both.
//
// Thread: any; it reads the file system, the environment and the dynamic loader, nothing else.
// Throws: qel_failure (plugin) naming every folder searched when the plug-in is in none, and
//   the variable that extends them.
#pragma once

#include <string>
#include <vector>

// The plug-in `name`'s file. `relative_dirs`, taken from the folder of the front end's own
// file, are where its installed and built trees keep the plug-ins (qel_plugin_dir_near());
// `own_origin` is how the front end names those folders ("the bridge's own").
std::string qel_locate_plugin_beside_own_file(const std::string& name, const std::vector<std::string>& relative_dirs,
                                              const std::string& own_origin);
