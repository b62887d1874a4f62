// SPDX-License-Identifier: MIT
#include "loading/own_file.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

// Asks the dynamic loader which loaded object covers an address, then, for the second function,
// canonicalises that answer; an empty answer passes straight through and a failed resolution falls
// back to the unresolved path.
std::string qel_file_containing(const void* address)
{
    Dl_info info{};
    if (address == nullptr || ::dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
}

std::string qel_real_file_containing(const void* address)
{
    const std::string file = qel_file_containing(address);
    if (file.empty())
        return file;
    std::error_code failed;
    const std::filesystem::path real = std::filesystem::canonical(file, failed);
    return failed ? file : real.string();
}
