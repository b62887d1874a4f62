// SPDX-License-Identifier: MIT
// A plug-in library opened with dlopen, with its three entry points.
//
// open() refuses, with a message naming the file and what is wrong, a path that does not
// exist, is not a regular file, is not an ELF shared object, cannot be loaded, lacks one of
// get_num_modules / create_new_module / destroy_module, or offers no module class.
//
// Thread: open() on any thread; the library is shared by the sessions of its modules, which
//   may be on several threads, each calling the entry points for its own module.
// Owns: the loaded object, closed when the last share goes.
// Throws: open() throws qel_failure (plugin), naming the file.
// Order: every module and parameter of the plug-in (their code and vtables are the plug-in's)
//   is destroyed before the last share goes; each session holds one.
#pragma once

#include "qel_plugin.h"

#include <cstdint>
#include <memory>
#include <string>

class qel_plugin_library {
public:
    // Throws qel_failure when the plug-in cannot be used.
    static std::shared_ptr<qel_plugin_library> open(const std::string& path);
    ~qel_plugin_library();

    qel_plugin_library(const qel_plugin_library&) = delete;
    qel_plugin_library& operator=(const qel_plugin_library&) = delete;

    const std::string& path() const { return path_; }
    // As get_num_modules gave it when the library was opened; at least 1.
    std::int32_t module_count() const { return module_count_; }

    qel_module* create_module(std::int32_t index) const { return create_(index); }
    void destroy_module(qel_module* module, std::int32_t index) const { destroy_(module, index); }
    // An address inside the loaded object (its create_new_module), for tools that look at the
    // object itself, such as the allocation counter.
    const void* address_inside() const { return reinterpret_cast<const void*>(create_); }

private:
    qel_plugin_library() = default;

    std::string path_;
    void* handle_ = nullptr;
    qel_get_num_modules_fn get_num_modules_ = nullptr;
    qel_create_new_module_fn create_ = nullptr;
    qel_destroy_module_fn destroy_ = nullptr;
    std::int32_t module_count_ = 0;
};
