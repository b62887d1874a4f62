// SPDX-License-Identifier: MIT
// The OBS source type of one config: its obs_source_info and what each callback does.
//
// An asynchronous video source (OBS_SOURCE_ASYNC_VIDEO): the rendering thread hands each frame
// to obs_source_output_video with its timestamp. Of OBS's ways to show pictures it is the one
// that fits a picture made in another GL context: OBS copies the frame into its own buffer
// queue and uploads it on its graphics thread, so no GL object crosses between the contexts and
// no context of ours is ever current on OBS's threads; the frames keep their order and are
// shown at their timestamps, so the flight's timing holds however OBS's frames fall; and the
// frame is read back straight into the buffer OBS copies from, one copy a frame. A synchronous
// source would have to draw in OBS's own context on its graphics thread (a module's GL state
// and its textures in OBS's context), or share textures between contexts, which OBS's context
// does not offer.
//
// Thread: OBS calls the callbacks one at a time for a source (create, update, show and hide
//         from its UI or other threads); the frames go out on the source's rendering thread.
// Order:  destroy returns once the rendering thread has ended: no frame goes out after it.
#pragma once

#include "source_config.h"

#include <obs-module.h>

// type_data is the config, which must outlive OBS's use of the type (a static object).
obs_source_info qel_obs_source_info(const qel_obs_config& config);

// create() with the config given rather than taken from the source's type: for tests that
// drive the callbacks without OBS. `source` may then be null; the frames still go to
// obs_source_output_video with it.
void* qel_obs_source_create(const qel_obs_config& config, obs_data_t* settings, obs_source_t* source);
