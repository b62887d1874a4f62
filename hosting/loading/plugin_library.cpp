// SPDX-License-Identifier: MIT
#include "loading/plugin_library.h"

#include "loading/plugin_call.h"
#include "qel_failure.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// More module classes than this in one library is taken for a broken count, not a catalogue.
constexpr std::int32_t max_module_count = 1000;
constexpr unsigned char elf_magic[4] = {0x7f, 'E', 'L', 'F'};

// Checked before dlopen, whose messages for these cases are vague ("invalid ELF header").
void require_shared_object_file(const std::string& path)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a plug-in is judged by the file it points to.
    if (::stat(path.c_str(), &info) != 0)
        qel_fail(qel_failure_kind::plugin, path + ": cannot open the plug-in: " + std::strerror(errno));
    if (S_ISDIR(info.st_mode))
        qel_fail(qel_failure_kind::plugin, path + ": is a directory, not a plug-in (a shared object file)");
    // Tested before open(), which would block on a FIFO that has no writer.
    if (!S_ISREG(info.st_mode))
        qel_fail(qel_failure_kind::plugin, path + ": is not a regular file, so not a plug-in");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        qel_fail(qel_failure_kind::plugin, path + ": cannot read the plug-in: " + std::strerror(errno));
    unsigned char head[sizeof elf_magic] = {};
    const ssize_t got = ::read(fd, head, sizeof head);
    ::close(fd);
    // A file shorter than the magic gives a short read and is refused here as well.
    if (got != ssize_t(sizeof head) || std::memcmp(head, elf_magic, sizeof head) != 0)
        qel_fail(qel_failure_kind::plugin, path + ": not a shared object (no ELF header), so not a plug-in");
}

// The cast to Fn is unchecked: dlsym knows only the name, so each caller must pair the name with
// its matching function type.
template <typename Fn>
Fn find_entry_point(void* handle, const std::string& path, const char* name)
{
    ::dlerror();
    void* symbol = ::dlsym(handle, name);
    if (symbol == nullptr)
        qel_fail(qel_failure_kind::plugin, path + ": no symbol " + name + " (a plug-in exports get_num_modules, "
                     "create_new_module and destroy_module)");
    return reinterpret_cast<Fn>(symbol);
}

} // namespace

std::shared_ptr<qel_plugin_library> qel_plugin_library::open(const std::string& path)
{
    require_shared_object_file(path);
    std::shared_ptr<qel_plugin_library> library(new qel_plugin_library());
    library->path_ = path;
    // A path without a slash would make dlopen search the library path instead of the file.
    const std::string load_path = path.find('/') == std::string::npos ? "./" + path : path;
    {
        // The plug-in's static initialisers run here: on record, so that an exit() or a crash
        // in them is named as the plug-in's.
        const qel_plugin_call_scope loading("dlopen", library->path_.c_str());
        library->handle_ = ::dlopen(load_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (library->handle_ == nullptr) {
        const char* why = ::dlerror();
        qel_fail(qel_failure_kind::plugin, path + ": cannot be loaded: " + (why != nullptr ? why : "unknown reason"));
    }
    library->get_num_modules_ = find_entry_point<qel_get_num_modules_fn>(library->handle_, path, "get_num_modules");
    library->create_ = find_entry_point<qel_create_new_module_fn>(library->handle_, path, "create_new_module");
    library->destroy_ = find_entry_point<qel_destroy_module_fn>(library->handle_, path, "destroy_module");
    library->module_count_ = qel_call_plugin("get_num_modules", path, [&library] { return library->get_num_modules_(); });
    if (library->module_count_ < 1)
        qel_fail(qel_failure_kind::plugin, path + ": get_num_modules returned " + std::to_string(library->module_count_)
                     + "; a plug-in offers at least 1 module class");
    if (library->module_count_ > max_module_count)
        qel_fail(qel_failure_kind::plugin, path + ": get_num_modules returned " + std::to_string(library->module_count_)
                     + "; more than " + std::to_string(max_module_count) + " module classes is not believable");
    return library;
}

qel_plugin_library::~qel_plugin_library()
{
    if (handle_ != nullptr) {
        // Its static destructors run here.
        const qel_plugin_call_scope unloading("dlclose", path_.c_str());
        ::dlclose(handle_);
    }
}
