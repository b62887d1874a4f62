// SPDX-License-Identifier: MIT
#include "frei0r_library.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

namespace {

// Looks up one entry point and casts it to the type of the member it fills. Only the first missing
// name is kept, because a later miss finds error already filled.
template <typename Fn>
void find(void* handle, const char* name, Fn& fn, std::string& error)
{
    fn = reinterpret_cast<Fn>(dlsym(handle, name));
    if (fn == nullptr && error.empty())
        error = std::string("no symbol ") + name;
}

} // namespace

frei0r_library::frei0r_library(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Reading dlerror() clears it, so it is called once and its result kept.
        const char* why = dlerror();
        error_ = why != nullptr ? why : "dlopen failed";
        return;
    }
    std::string missing;
    find(handle, "f0r_init", init, missing);
    find(handle, "f0r_deinit", deinit, missing);
    find(handle, "f0r_get_plugin_info", get_plugin_info, missing);
    find(handle, "f0r_get_param_info", get_param_info, missing);
    find(handle, "f0r_destruct", destruct, missing);
    find(handle, "f0r_set_param_value", set_param_value, missing);
    find(handle, "f0r_get_param_value", get_param_value, missing);
    find(handle, "f0r_update", update, missing);
    find(handle, "f0r_construct", construct, missing);
    if (!missing.empty()) {
        error_ = missing;
        // loaded() tests construct alone, so clearing it marks the library unusable even when the
        // missing symbol was a different one.
        construct = nullptr;
        return;
    }
    // Reached only with all nine symbols found; frei0r wants f0r_init before the other calls.
    init();
    // The library stays loaded for the test process: the bridge is linked not to be unloaded.
}

int frei0r_library::param_index(const std::string& name) const
{
    f0r_plugin_info_t info{};
    get_plugin_info(&info);
    for (int i = 0; i < info.num_params; ++i) {
        f0r_param_info_t param{};
        get_param_info(&param, i);
        if (param.name != nullptr && name == param.name)
            return i;
    }
    return -1;
}

void frei0r_library::set_double(f0r_instance_t instance, const std::string& name, double value) const
{
    set_param_value(instance, &value, param_index(name));
}

void frei0r_library::set_string(f0r_instance_t instance, const std::string& name, const std::string& value) const
{
    // frei0r takes a string value as the address of a char pointer, so the pointer needs a
    // variable of its own.
    const char* text = value.c_str();
    set_param_value(instance, const_cast<char**>(&text), param_index(name));
}

frei0r_frame frei0r_draw(const frei0r_library& library, f0r_instance_t instance, unsigned width, unsigned height,
                         double time, const frei0r_frame* input)
{
    // Widened first, so that the product is not computed in unsigned. An unwritten frame has a
    // lit_share of 1.0 (0x5a is 90, above 16) but a colour_count of 1.
    frei0r_frame frame(std::size_t(width) * height, 0x5a5a5a5au);
    library.update(instance, time, input != nullptr ? input->data() : nullptr, frame.data());
    return frame;
}

double lit_share(const frei0r_frame& frame)
{
    std::size_t lit = 0;
    for (const std::uint32_t pixel : frame)
        // R, G and B are the first three bytes in memory: the low three of a little-endian word.
        lit += ((pixel & 0xffu) > 16 || ((pixel >> 8) & 0xffu) > 16 || ((pixel >> 16) & 0xffu) > 16) ? 1 : 0;
    return frame.empty() ? 0.0 : double(lit) / double(frame.size());
}

std::size_t colour_count(const frei0r_frame& frame)
{
    // Alpha is masked off: 0xff000000 and 0x00000000 count as one colour.
    std::set<std::uint32_t> colours;
    for (const std::uint32_t pixel : frame)
        colours.insert(pixel & 0x00ffffffu);
    return colours.size();
}

captured_stderr::captured_stderr()
{
    char name[] = "/tmp/qel-frei0r-stderr-XXXXXX";
    const int fd = mkstemp(name);
    path_ = name;
    // Text buffered earlier must go to the old standard error, so it is flushed before descriptor
    // 2 is switched.
    std::fflush(stderr);
    saved_ = dup(2);
    dup2(fd, 2);
    close(fd);
}

captured_stderr::~captured_stderr()
{
    // Flushed while descriptor 2 still points to the file, or captured text would come out on the
    // restored standard error.
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    unlink(path_.c_str());
}

std::string captured_stderr::text() const
{
    std::fflush(stderr);
    // A separate opening of the file, so that reading does not move the write position of
    // descriptor 2.
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
