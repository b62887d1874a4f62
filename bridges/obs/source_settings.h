// SPDX-License-Identifier: MIT
// A source's settings as OBS stores them (obs_data, saved in the scene collection), their
// defaults, the properties OBS shows for them, and their reading into the values the rendering
// thread takes.
//
// Setting names: width, height, fps, speed, start, end ("wrap", "bounce", "stop"), one
// number a float input of the config and one path a texture input (by the input's name), fit
// ("bars", "stretch", "crop") and child. A value out of its range is taken as the nearer end;
// an unknown choice as the default.
#pragma once

#include "source_config.h"
#include "source_values.h"

#include <obs.h>

void qel_obs_set_defaults(const qel_obs_config& config, obs_data_t* settings);
qel_obs_values qel_obs_read_settings(const qel_obs_config& config, obs_data_t* settings);
// Labels are the plug-in's locale texts (obs_module_text).
obs_properties_t* qel_obs_make_properties(const qel_obs_config& config);
