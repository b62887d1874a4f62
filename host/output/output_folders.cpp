// SPDX-License-Identifier: MIT
#include "output/output_folders.h"

#include "command_failure.h"

#include <system_error>

// After keep() the list is empty and nothing is removed; a folder that holds anything stays.
qel_output_folders::~qel_output_folders()
{
    // The error_code overloads keep the destructor from throwing; a folder that can't be examined
    // counts as not empty and is skipped.
    std::error_code ignored;
    // A parent becomes empty only once its child is gone, hence the reverse order.
    for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder)
        if (std::filesystem::is_empty(*folder, ignored))
            std::filesystem::remove(*folder, ignored);
}

void qel_output_folders::make(const std::filesystem::path& folder, const std::string& option)
{
    if (folder.empty())
        return;
    std::error_code failed;
    // Collected before anything is created, since afterwards new folders look like old ones: for
    // "out/a/b" with "out" there, it holds "out/a", then "out/a/b".
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path p = folder.lexically_normal(); !p.empty() && !std::filesystem::exists(p, failed);
         p = p.parent_path()) {
        missing.insert(missing.begin(), p);
        // A root path is its own parent, so without this the climb might not end.
        if (p == p.parent_path())
            break;
    }
    std::filesystem::create_directories(folder, failed);
    // Whatever of them exists now was made here, even when a deeper one could not be.
    for (const auto& p : missing)
        if (std::filesystem::is_directory(p))
            made_.push_back(p);
    if (failed || !std::filesystem::is_directory(folder))
        fail_runtime(option + " " + folder.string() + ": the folder cannot be made: "
                     + (failed ? failed.message() : "a file of that name is in the way"));
}

void qel_require_output_folder(const std::string& path, const std::string& option, const std::string& not_done)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (path == "-" || folder.empty())
        return;
    std::error_code failed;
    const auto type = std::filesystem::status(folder, failed).type();
    if (type == std::filesystem::file_type::directory)
        return;
    // not_found is tested first because a missing folder can set `failed` too.
    const std::string what = type == std::filesystem::file_type::not_found
                                 ? "the folder " + folder.string() + " does not exist (only --out makes its folder)"
                             : failed ? "the folder " + folder.string() + " cannot be reached: " + failed.message()
                                      : folder.string() + " is not a folder";
    fail_runtime(option + " " + path + ": " + what + "; " + not_done);
}
