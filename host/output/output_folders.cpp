#include "output/output_folders.h"

#include "command_failure.h"

#include <system_error>

qel_output_folders::~qel_output_folders()
{
    std::error_code ignored;
    for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder)
        if (std::filesystem::is_empty(*folder, ignored))
            std::filesystem::remove(*folder, ignored);
}

void qel_output_folders::make(const std::filesystem::path& folder, const std::string& option)
{
    if (folder.empty())
        return;
    std::error_code failed;
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path p = folder.lexically_normal(); !p.empty() && !std::filesystem::exists(p, failed);
         p = p.parent_path()) {
        missing.insert(missing.begin(), p);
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
