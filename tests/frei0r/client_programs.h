// SPDX-License-Identifier: MIT
// What the tests that run frei0r hosts as programs share: running one confined (through
// third_party_program.h, the bridges built here as its frei0r folder), decoding what it wrote
// into RGB frames, and qel-host render's frames to hold them against.
#pragma once

#include "third_party_program.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct run_result {
    int exit_code = -1;
    std::string err;
};

std::string read_text(const std::filesystem::path& path);

// A scratch folder under /tmp removed with what is in it.
struct scratch {
    std::filesystem::path path;
    scratch();
    ~scratch();
    scratch(const scratch&) = delete;
    scratch& operator=(const scratch&) = delete;
};

// What the programs here load: the bridges built here, and nothing else unless named.
third_party_plugins bridges_only();

// Runs a program with the bridges' folder as FREI0R_PATH, its other plug-in scans confined
// (see third_party_program.h) and nothing of the caller's qel search path, in `folder`;
// standard output goes to `out` (dropped unless named), standard error is kept.
run_result run(const std::vector<std::string>& args, const std::filesystem::path& folder,
               const std::map<std::string, std::string>& env = {},
               const third_party_plugins& plugins = bridges_only(),
               const std::filesystem::path& out = "/dev/null");

// Frames of packed RGB, 3 bytes a pixel.
using rgb_frames = std::vector<std::string>;

rgb_frames split_frames(const std::string& bytes, int width, int height);
// Any video file decoded by ffmpeg into RGB frames.
rgb_frames decode(const std::filesystem::path& file, int width, int height, const std::filesystem::path& folder);
// `frames` frames of qel-host render at width x height with `args` besides, as RGB.
rgb_frames qel_host_rgb(int width, int height, int frames, const std::vector<std::string>& args,
                        const std::filesystem::path& folder);
// The share of pixels brighter than a dark grey in any channel.
double lit_share(const std::string& rgb);
