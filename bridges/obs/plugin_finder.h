// SPDX-License-Identifier: MIT
// Where an OBS source finds the qel plug-in it shows: the folders of QEL_PLUGIN_PATH, then the
// qel plug-in folder beside the real file of the OBS plug-in (symbolic links followed, so a
// link from OBS's user plug-in folder still finds the build or install it points into):
// <build>/plugins beside <build>/obs-plugins, or lib/qel/plugins two folders above
// lib/<arch>/obs-plugins where the package installs it.
#pragma once

#include "source_config.h"

#include <string>

// The plug-in's file. Throws qel_failure naming every folder searched when it is in none.
std::string qel_obs_locate_plugin(const qel_obs_config& config);
