// SPDX-License-Identifier: MIT
// The built plug-in, loaded with dlopen the way a host loads it, once per test binary.
// Only the three entry points are looked up; the module is reached through them alone.
#pragma once

#include <cstdint>
#include <string>

struct loaded_plugin {
    std::int32_t (*get_num_modules)() = nullptr;
    void* (*create_new_module)(std::int32_t index) = nullptr;
    void (*destroy_module)(void* module, std::int32_t index) = nullptr;
};

// The plug-in, or none with the loader's reason in `error`.
const loaded_plugin* load_plugin(std::string& error);

// The file the build produced.
const char* plugin_file();

#define REQUIRE_PLUGIN(plugin)                                                        \
    std::string plugin##_error_;                                                      \
    const loaded_plugin* plugin = load_plugin(plugin##_error_);                       \
    ASSERT_NE(plugin, nullptr) << "cannot load " << plugin_file() << ": " << plugin##_error_
