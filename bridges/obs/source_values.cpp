// SPDX-License-Identifier: MIT
#include "source_values.h"

// Builds a config's starting values, with one entry in numbers and textures for each input.
// Texture paths start empty; end and fit keep the struct's defaults.
qel_obs_values qel_obs_values::initial(const qel_obs_config& config)
{
    qel_obs_values values;
    values.width = config.width;
    values.height = config.height;
    values.fps = config.fps;
    values.speed = config.speed.initial;
    values.start = config.start.initial;
    for (int i = 0; i < config.number_count; ++i)
        values.numbers.push_back(config.numbers[i].initial);
    values.textures.resize(std::size_t(config.texture_count));
    values.child = config.child_initial;
    return values;
}
