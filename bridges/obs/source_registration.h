// SPDX-License-Identifier: MIT
// Registering a source type with OBS, and saying in OBS's log which file the source runs
// from: with the same plug-in both installed and linked into a user's plug-in folder, OBS
// loads both, and only the first to register a type id is ever used.
//
// Thread: OBS's module loading (obs_module_load). Owns: nothing; `info` must outlive OBS's
// use of it (a static).
#pragma once

#include "source_config.h"

#include <obs-module.h>

// Registers `info` unless a source of its id is registered already, and logs one line at
// info level: "[<file name>] loaded from <file>" or, for a second copy, that this file is not
// used and another copy of the source is. `own_code` is an address in the plug-in's own file
// (a function of it). Returns whether it registered.
bool qel_obs_register_source(const obs_source_info& info, const qel_obs_config& config, const void* own_code);
