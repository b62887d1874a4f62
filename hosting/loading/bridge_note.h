// SPDX-License-Identifier: MIT
// The mark of a frei0r plug-in that is one of this project's bridges: an ELF note in the
// bridge's file naming the qel plug-in and module class it shows, so that a lister can tell a
// bridge from another frei0r plug-in without the bridge exporting anything beyond the f0r_*
// entry points. qel_add_frei0r_bridge() (cmake/QelPlugin.cmake) puts one in every bridge;
// qel_bridge_note_of() finds it in a loaded library's program headers.
//
// Thread: any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

inline constexpr std::uint32_t qel_bridge_note_type = 0x71656c01;
inline constexpr std::size_t qel_bridge_note_plugin_size = 124;

// Laid out as an ELF note: the sizes, the type, the owner's name "qel", then the description
// (the module class and the plug-in's name), each padded to 4 bytes.
struct qel_bridge_note {
    std::uint32_t name_size;
    std::uint32_t description_size;
    std::uint32_t type;
    char name[4];
    std::int32_t module_index;
    char plugin[qel_bridge_note_plugin_size];
};

constexpr qel_bridge_note qel_make_bridge_note(const char* plugin, std::int32_t module_index)
{
    qel_bridge_note note{4, sizeof(std::int32_t) + qel_bridge_note_plugin_size, qel_bridge_note_type, {'q', 'e', 'l', 0},
                         module_index, {}};
    for (std::size_t i = 0; i + 1 < qel_bridge_note_plugin_size && plugin[i] != '\0'; ++i)
        note.plugin[i] = plugin[i];
    return note;
}

struct qel_bridge_mark {
    std::string plugin;           // the qel plug-in's name, as the bridge looks it up
    std::int32_t module_index;
};

// The mark of the library `handle` (from dlopen) when it has one.
std::optional<qel_bridge_mark> qel_bridge_note_of(void* handle);
