// SPDX-License-Identifier: MIT
// The built plug-in file as the host's loader sees it: its name, exactly three exported
// functions with undecorated names, and no thread-local storage.
#include "loaded_plugin.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Compared as a whole set with the names nm reports, so a missing entry point and an extra export
// both fail, while order and repeats make no difference.
const std::set<std::string> entry_points = {"get_num_modules", "create_new_module", "destroy_module"};

struct dynamic_symbol {
    char type;
    std::string name;
};

// `nm -D --defined-only` lists "address type name" per defined dynamic symbol.
bool defined_dynamic_symbols(const std::string& file, std::vector<dynamic_symbol>& symbols,
                             std::string& error)
{
    // The quotes keep a path with spaces as one shell word, and 2>&1 puts nm's own diagnostics
    // into the same pipe so that they can be shown in the error.
    const std::string command = std::string(QEL_NM) + " -D --defined-only '" + file + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        error = "cannot run " + command;
        return false;
    }
    std::string output;
    char buffer[512];
    // fgets hands over at most 511 characters at a time, so a longer line arrives in pieces;
    // output joins them again before it is split into lines.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    // pclose waits for the command and returns its status, so it comes after the pipe has been
    // read to its end.
    const int status = pclose(pipe);
    if (status != 0) {
        error = command + " failed: " + output;
        return false;
    }
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string address, type, name;
        // Extraction fails when a line has fewer than three fields; the test then stops instead of
        // overlooking a symbol.
        if (!(fields >> address >> type >> name)) {
            error = "unexpected nm line: " + line;
            return false;
        }
        symbols.push_back({type[0], name});
    }
    return true;
}

TEST(PluginFile, IsNamedAfterTheLibraryWithoutLibPrefix)
{
    const std::filesystem::path file(plugin_file());
    EXPECT_EQ(file.filename().string(), "render.dorvalen.tunnel.so");
    // rfind with position 0 can match only at the very start: it gives 0 for a lib prefix and npos
    // otherwise.
    EXPECT_NE(file.filename().string().rfind("lib", 0), 0u) << "the file must not carry a lib prefix";
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file << " was not built";
}

TEST(PluginFile, ExportsExactlyTheThreeEntryPointsAsFunctions)
{
    std::vector<dynamic_symbol> symbols;
    std::string error;
    ASSERT_TRUE(defined_dynamic_symbols(plugin_file(), symbols, error)) << error;
    std::set<std::string> names;
    for (const auto& s : symbols) {
        names.insert(s.name);
        // Other names are not checked for type here, because the set comparison after the loop
        // already fails on them.
        if (entry_points.count(s.name) != 0) {
            EXPECT_EQ(s.type, 'T') << s.name << " must be a global function in the text section";
        }
    }
    EXPECT_EQ(names, entry_points) << "exported symbols differ from the three entry points";
}

// C linkage: the loader finds each function under its plain name.
TEST(PluginFile, EntryPointsResolveUnderTheirUndecoratedNames)
{
    REQUIRE_PLUGIN(plugin);
    EXPECT_NE(plugin->get_num_modules, nullptr);
    EXPECT_NE(plugin->create_new_module, nullptr);
    EXPECT_NE(plugin->destroy_module, nullptr);
}

// Thread-local storage in a loaded library is dynamic TLS in each of the host's threads, made
// on first use: the host's tools walk it (a leak checker reads every thread's at exit, and
// gcc 12's has been seen to crash on the plug-in's), and nothing of the module needs it.
TEST(PluginFile, HoldsNoThreadLocalStorage)
{
    std::ifstream file(plugin_file(), std::ios::binary);
    Elf64_Ehdr header {};
    ASSERT_TRUE(file.read(reinterpret_cast<char*>(&header), sizeof header)) << plugin_file();
    ASSERT_EQ(header.e_ident[EI_CLASS], ELFCLASS64) << "a 64-bit ELF file";
    ASSERT_EQ(header.e_phentsize, sizeof(Elf64_Phdr));
    int segments = 0;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment {};
        file.seekg(std::streamoff(header.e_phoff + std::uint64_t(i) * header.e_phentsize));
        ASSERT_TRUE(file.read(reinterpret_cast<char*>(&segment), sizeof segment)) << "program header " << i;
        ++segments;
        EXPECT_NE(segment.p_type, std::uint32_t(PT_TLS)) << "a TLS segment of " << segment.p_memsz << " bytes";
    }
    EXPECT_GT(segments, 0);
}

} // namespace
