// SPDX-License-Identifier: MIT
// The few libobs functions an OBS source calls that need OBS running, made here for tests that
// drive a source's callbacks without OBS: each frame handed to obs_source_output_video is
// counted for the source pointer it came with, its timestamp kept, and the last one's size.
// libobs's own settings and property objects (obs_data, obs_properties) are the real ones,
// which work without OBS started.
#pragma once

#include <obs.h>

#include <cstdint>
#include <vector>

struct fake_source_frames {
    std::uint64_t count = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t first_timestamp = 0;
    std::uint64_t last_timestamp = 0;
    std::vector<std::uint64_t> timestamps;   // every frame's, in the order handed on
    bool rising = true;           // every timestamp above the one before
    bool rgba = true;             // every frame RGBA with rows of width * 4 bytes
    std::uint8_t centre[4] = {};  // the last frame's centre pixel
    std::uint8_t top[4] = {};     // the middle pixel of its top row
};

// Source types registered through obs_register_source since the last fake_forget_types(),
// by id; obs_source_get_display_name answers for them as OBS does for registered types.
int fake_registrations_of(const char* id);
void fake_forget_types();

// A distinct source pointer for the n-th source of a test (never dereferenced).
obs_source_t* fake_source(int n);
fake_source_frames fake_frames_of(obs_source_t* source);
void fake_forget_frames();
