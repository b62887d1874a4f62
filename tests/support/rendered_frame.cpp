// SPDX-License-Identifier: MIT
#include "rendered_frame.h"

#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

png_picture qel_rendered_frame(const std::string& qel_host, const fs::path& folder, int width, int height, long frame,
                               const std::string& extra)
{
    // Frame 12 goes to "render-12" and is asked for as "--range 12:12", so a run covers one frame.
    const fs::path out = folder / ("render-" + std::to_string(frame));
    const std::string command = qel_host + " render --quiet --size " + std::to_string(width) + "x"
                                + std::to_string(height) + " --range " + std::to_string(frame) + ":"
                                + std::to_string(frame) + " --out " + out.string() + " " + extra + " >/dev/null";
    png_picture failed;
    if (std::system(command.c_str()) != 0) {
        failed.error = "failed: " + command;
        return failed;
    }
    std::error_code error;
    // With the error code, a missing folder gives an empty range instead of an exception. The
    // first entry is taken whatever its name, so the folder should hold nothing but this frame.
    for (const auto& entry : fs::directory_iterator(out, error))
        return decode_png(entry.path());
    failed.error = "wrote no frame: " + command;
    return failed;
}

// The process id keeps test programs running in parallel apart, even with the same prefix.
qel_scratch_dir::qel_scratch_dir(const std::string& prefix)
    : path_(fs::temp_directory_path() / (prefix + "-" + std::to_string(::getpid())))
{
    fs::create_directories(path_);
}

qel_scratch_dir::~qel_scratch_dir()
{
    // An exception leaving a destructor would end the program, so a failed removal is ignored.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}
