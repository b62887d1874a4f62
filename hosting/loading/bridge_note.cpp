// SPDX-License-Identifier: MIT
#include "loading/bridge_note.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace {

// Finds the bridge mark in a library that is already loaded, without reading its file.
// qel_bridge_note_of() turns the handle into a load address, dl_iterate_phdr() offers the loaded
// objects one by one, and look_in() walks the notes of the object at that address. This struct
// carries the address in and the mark out; it stays empty when no note matches.
struct search {
    ElfW(Addr) base;
    std::optional<qel_bridge_mark> found;
};

// The notes of one loaded object's PT_NOTE segments, when it is the one searched for.
int look_in(dl_phdr_info* info, std::size_t, void* data)
{
    auto& wanted = *static_cast<search*>(data);
    if (info->dlpi_addr != wanted.base)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_NOTE)
            continue;
        const auto* at = reinterpret_cast<const unsigned char*>(info->dlpi_addr + header.p_vaddr);
        const unsigned char* end = at + header.p_memsz;
        while (at + 3 * sizeof(std::uint32_t) <= end) {
            std::uint32_t sizes[3];
            std::memcpy(sizes, at, sizeof sizes);
            // Rounds up to a multiple of 4: 5 becomes 8, while the bridge's own 4 and 128 stay as
            // they are.
            const std::size_t name_size = (std::size_t(sizes[0]) + 3) & ~std::size_t(3);
            const std::size_t description_size = (std::size_t(sizes[1]) + 3) & ~std::size_t(3);
            const unsigned char* name = at + sizeof sizes;
            const unsigned char* description = name + name_size;
            if (description + description_size > end)
                break;
            // The length 4 counts the closing zero, so a longer owner name that begins with "qel"
            // does not match.
            if (sizes[2] == qel_bridge_note_type && sizes[0] == 4 && std::memcmp(name, "qel", 4) == 0
                && sizes[1] == sizeof(std::int32_t) + qel_bridge_note_plugin_size) {
                std::int32_t module_index = 0;
                std::memcpy(&module_index, description, sizeof module_index);
                const char* plugin = reinterpret_cast<const char*>(description + sizeof module_index);
                // Bounded, since a name that fills the whole field has no closing zero.
                wanted.found = qel_bridge_mark{std::string(plugin, strnlen(plugin, qel_bridge_note_plugin_size)),
                                               module_index};
                return 1;
            }
            at = description + description_size;
        }
    }
    // Non-zero ends the iteration: the object was found and has no mark, so the others need no
    // look.
    return 1;
}

} // namespace

std::optional<qel_bridge_mark> qel_bridge_note_of(void* handle)
{
    link_map* map = nullptr;
    if (handle == nullptr || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
        return std::nullopt;
    search wanted{map->l_addr, std::nullopt};
    dl_iterate_phdr(look_in, &wanted);
    return wanted.found;
}
