// SPDX-License-Identifier: MIT
// The folder a render run makes for its frames (--out, the only output that makes one), taken
// back when the run fails before putting anything in it: a refused run leaves the file system
// as it found it. The folder of every other output must be there already.
//
// Thread: the rendering thread.
// Owns: the folders it made, until keep() (removed again when still empty).
// Throws: qel_failure (file), naming the option, when a folder cannot be made or is missing.
// Order: make() before anything is written into the folder; keep() once the run has succeeded.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class qel_output_folders {
public:
    qel_output_folders() = default;
    // Removes, deepest first, each folder this object made that is still empty, unless kept.
    ~qel_output_folders();

    qel_output_folders(const qel_output_folders&) = delete;
    qel_output_folders& operator=(const qel_output_folders&) = delete;

    // Makes `folder` and any missing parents (nothing for an empty path). Throws
    // qel_failure, naming the option, when it cannot.
    void make(const std::filesystem::path& folder, const std::string& option);
    // The run succeeded: the folders stay.
    void keep() { made_.clear(); }

private:
    std::vector<std::filesystem::path> made_;   // in the order made, parents first
};

// For an output other than --out (`option` FILE): throws qel_failure,
// naming the option, the file and the folder, unless the folder FILE is in exists. Nothing
// for '-' or a name without a folder. The message ends with `not_done`.
void qel_require_output_folder(const std::string& path, const std::string& option,
                               const std::string& not_done = "nothing was rendered");
