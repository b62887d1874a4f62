// SPDX-License-Identifier: MIT
#include "check/probes/elf_dynamic_symbols.h"

#include <elf.h>
#include <link.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// This machine's class: the only one a plug-in it can load may have.
using elf_header = ElfW(Ehdr);
using section_header = ElfW(Shdr);
using symbol = ElfW(Sym);

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char native_data = ELFDATA2LSB;
#else
constexpr unsigned char native_data = ELFDATA2MSB;
#endif
// Pointer size decides the class: 8 bytes select ELFCLASS64, anything else ELFCLASS32.
constexpr unsigned char native_class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

// `count` records of T at `offset` lie inside the file.
template <typename T>
bool inside(const std::string& file, std::uint64_t offset, std::uint64_t count)
{
    // The offset is tested first so that the subtraction cannot wrap, and the division avoids a
    // product that could overflow. With 100 bytes, offset 40 and 24-byte records, 60 / 24 allows 2
    // records, not 3.
    return offset <= file.size() && count <= (file.size() - offset) / sizeof(T);
}

// Copies the bytes out because an offset in the file need not be aligned for T. The caller must
// have checked the range with inside().
template <typename T>
T record_at(const std::string& file, std::uint64_t offset)
{
    T value;
    std::memcpy(&value, file.data() + offset, sizeof value);
    return value;
}

} // namespace

// Goes from the ELF header to the section table, to the first SHT_DYNSYM section and, through its
// link, to the string table. Each range is checked before it is read. Names are added only after
// the last check that can fail, so a false return leaves `names` empty.
bool qel_read_exported_symbols(const std::string& path, std::vector<std::string>& names, std::string& why_not)
{
    names.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why_not = "cannot open " + path;
        return false;
    }
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!inside<elf_header>(file, 0, 1) || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
        why_not = "not an ELF object";
        return false;
    }
    const auto header = record_at<elf_header>(file, 0);
    if (header.e_ident[EI_CLASS] != native_class || header.e_ident[EI_DATA] != native_data) {
        why_not = "an ELF object of another class or byte order than this machine's";
        return false;
    }
    // The entry size must match because the table is indexed by sizeof(section_header) below.
    if (header.e_shoff == 0 || header.e_shentsize != sizeof(section_header)
        || !inside<section_header>(file, header.e_shoff, header.e_shnum)) {
        why_not = "no section table to find the dynamic symbol table by";
        return false;
    }
    for (unsigned s = 0; s < header.e_shnum; ++s) {
        const auto table = record_at<section_header>(file, header.e_shoff + std::uint64_t(s) * sizeof(section_header));
        if (table.sh_type != SHT_DYNSYM)
            continue;
        // sh_link is the section index of the string table that holds these symbols' names, so it
        // must lie within the section table.
        if (table.sh_link >= header.e_shnum || table.sh_entsize != sizeof(symbol)
            || !inside<symbol>(file, table.sh_offset, table.sh_size / sizeof(symbol))) {
            why_not = "a damaged dynamic symbol table";
            return false;
        }
        const auto strings = record_at<section_header>(file, header.e_shoff + std::uint64_t(table.sh_link) * sizeof(section_header));
        if (!inside<char>(file, strings.sh_offset, strings.sh_size)) {
            why_not = "a damaged dynamic string table";
            return false;
        }
        // Entry 0 is the reserved null symbol of the ELF format.
        for (std::uint64_t i = 1; i < table.sh_size / sizeof(symbol); ++i) {
            const auto entry = record_at<symbol>(file, table.sh_offset + i * sizeof(symbol));
            // The binding and visibility bits are laid out alike in both ELF classes, so the ELF64
            // macros serve 32-bit symbols too.
            const unsigned binding = ELF64_ST_BIND(entry.st_info);
            const unsigned visibility = ELF64_ST_VISIBILITY(entry.st_other);
            if (entry.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK && binding != STB_GNU_UNIQUE)
                || (visibility != STV_DEFAULT && visibility != STV_PROTECTED) || entry.st_name >= strings.sh_size)
                continue;
            const char* name = file.data() + strings.sh_offset + entry.st_name;
            // The length is bounded by what remains of the string table: at offset 45 of 50 bytes,
            // a name without a terminator stops after 5 characters.
            names.emplace_back(name, ::strnlen(name, strings.sh_size - entry.st_name));
        }
        return true;
    }
    why_not = "no dynamic symbol table";
    return false;
}
