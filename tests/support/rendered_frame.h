// SPDX-License-Identifier: MIT
// One frame of a `qel-host render` run, as the tests that hold another front end's frame to
// render's take it: the built qel-host run as a process for that frame alone, into a scratch
// folder of the caller's, and the PNG file it wrote decoded.
//
// Thread: the caller's; runs a process. Owns: nothing (the folder is the caller's).
#pragma once

#include "png_picture.h"

#include <filesystem>
#include <string>

// Frame `frame` of `QEL_HOST render --size WIDTHxHEIGHT EXTRA` (frame numbers as --range takes
// them), written into a folder made below `folder`. An empty picture with its error set when
// render failed or wrote nothing.
png_picture qel_rendered_frame(const std::string& qel_host, const std::filesystem::path& folder, int width, int height,
                               long frame, const std::string& extra);

// A folder of its own below the system's temporary one for one test process, removed with it.
class qel_scratch_dir {
public:
    explicit qel_scratch_dir(const std::string& prefix);
    ~qel_scratch_dir();
    qel_scratch_dir(const qel_scratch_dir&) = delete;
    qel_scratch_dir& operator=(const qel_scratch_dir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};
