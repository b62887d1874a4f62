#include "loading/own_file.h"

#include <dlfcn.h>

std::string qel_file_containing(const void* address)
{
    Dl_info info{};
    if (address == nullptr || ::dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
}
