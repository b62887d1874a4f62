// SPDX-License-Identifier: MIT
// The plug-in search path: its order and sources, and plug-ins named in it, on real folders.
#include "qel_failure.h"
#include "loading/own_file.h"
#include "loading/plugin_location.h"

#include <gtest/gtest.h>

#include <fstream>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The names qel-host gives the sources of its search path, and its default plug-in.
const qel_search_path_origins host_origins{"--plugin-dir", "qel-host's own"};
// Handed to qel_locate_plugin as the plug-in to look for when the name given is empty. The other
// tests pass it too, where it has no effect because their names are not empty.
constexpr char tunnel_name[] = "render.dorvalen.tunnel";


// The folders a, b and own exist and are empty when a test begins, so a test only creates the
// files its case needs. Process id and test name are part of the root folder's name, so tests
// running at the same time do not see each other's files.
class PluginSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("qel-plugin-search-" + std::to_string(::getpid()) + "-"
                                             + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended before TearDown may have left a folder of the same name, and its files
        // would be found as plug-ins here.
        fs::remove_all(root_);
        for (const char* dir : {"a", "b", "own"})
            fs::create_directories(root_ / dir);
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string dir(const char* name) const { return (root_ / name).string(); }
    // The folder must already exist, since opening the stream does not create it. The stream is a
    // temporary, so the file is written and closed before the path is returned. One letter is
    // enough content because the lookups go by name and kind of file, not by what is inside.
    std::string touch(const char* folder, const char* file) const
    {
        const fs::path path = root_ / folder / file;
        std::ofstream(path) << "x";
        return path.string();
    }
    // One folder from each source: a as an option, b through the variable, own as the built-in
    // folder. Searches therefore run a, b, own.
    std::vector<qel_plugin_folder> path_of_a_b_own() const
    {
        return qel_plugin_search_path({dir("a")}, dir("b").c_str(), dir("own"), host_origins);
    }

    fs::path root_;
};

// Drops the origins, so that a test can compare the order of the folders alone.
std::vector<std::string> paths(const std::vector<qel_plugin_folder>& folders)
{
    std::vector<std::string> out;
    for (const auto& folder : folders)
        out.push_back(folder.path);
    return out;
}

TEST_F(PluginSearch, FoldersComeFromOptionsThenVariableThenOwnFolder)
{
    // The variable has an empty entry between the two colons and another after the last one, and
    // both vanish. The /x folders need not exist to be listed.
    const auto folders = qel_plugin_search_path({dir("a"), dir("b")}, "/x/one::/x/two:", dir("own"), host_origins);
    EXPECT_EQ(paths(folders), (std::vector<std::string>{dir("a"), dir("b"), "/x/one", "/x/two", dir("own")}));
    const std::vector<std::string> origins = {"--plugin-dir", "--plugin-dir", "QEL_PLUGIN_PATH", "QEL_PLUGIN_PATH",
                                              "qel-host's own"};
    // The loop below indexes both lists with i, so a difference in length has to end the test
    // here.
    ASSERT_EQ(folders.size(), origins.size());
    for (std::size_t i = 0; i < folders.size(); ++i)
        EXPECT_EQ(folders[i].origin, origins[i]) << folders[i].path;
}

TEST_F(PluginSearch, UnsetOrEmptyVariableAddsNothingAndAFolderCountsOnce)
{
    EXPECT_EQ(paths(qel_plugin_search_path({}, nullptr, dir("own"), host_origins)), (std::vector<std::string>{dir("own")}));
    // Three colons separate four empty entries, none of which may become a folder.
    EXPECT_EQ(paths(qel_plugin_search_path({}, ":::", dir("own"), host_origins)), (std::vector<std::string>{dir("own")}));
    // The same folder spelt three ways, and the own folder named again, keep their first place.
    const std::string variable = dir("a") + "/:" + dir("b") + "/../a:" + dir("own");
    // Six entries go in: b and a as options, then a with a trailing slash, a by way of b, and own
    // from the variable, then own again. Three come out, each in the spelling it was first given.
    EXPECT_EQ(paths(qel_plugin_search_path({dir("b"), dir("a")}, variable.c_str(), dir("own"), host_origins)),
              (std::vector<std::string>{dir("b"), dir("a"), dir("own")}));
}

TEST_F(PluginSearch, ANameIsFoundInTheFirstFolderThatHoldsIt)
{
    const std::string in_b = touch("b", "render.x.y.so");
    const std::string in_own = touch("own", "render.x.y.so");
    touch("own", "render.only.own.so");
    // Folder a holds no match, so the search also has to move on past a folder without the name.
    const auto folders = path_of_a_b_own();
    struct named {
        const char* name;
        std::string expected;
    };
    // A name may be given with or without .so; both spellings lead to the same file in b.
    const named cases[] = {
        {"render.x.y", in_b},
        {"render.x.y.so", in_b},
        {"render.only.own", dir("own") + "/render.only.own.so"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qel_find_named_plugin(c.name, folders), c.expected) << c.name;
        EXPECT_EQ(qel_locate_plugin(c.name, folders, tunnel_name), c.expected) << c.name;
    }
    // Taken out of the earlier folder, the later one's is found.
    fs::remove(in_b);
    // The folder list was built before the removal, so the answer has to come from the disk at the
    // time of the call.
    EXPECT_EQ(qel_locate_plugin("render.x.y", folders, tunnel_name), in_own);
}

TEST_F(PluginSearch, NameWithSuffixComesBeforeTheBareNameAndFoldersAreNotPlugins)
{
    touch("a", "render.z");
    const std::string with_suffix = touch("a", "render.z.so");
    // A directory carrying a plug-in's file name in the earlier folder must not end the search;
    // the regular file in b is the one expected.
    fs::create_directories(root_ / "a" / "render.w.so");
    const std::string later = touch("b", "render.w.so");
    const auto folders = path_of_a_b_own();
    EXPECT_EQ(qel_find_named_plugin("render.z", folders), with_suffix);
    EXPECT_EQ(qel_find_named_plugin("render.w", folders), later);
}

TEST_F(PluginSearch, ABrokenFileOfTheNameIsFoundToBeReportedNotPassedOver)
{
    const fs::path broken = root_ / "a" / "render.v.so";
    // The link's target is never created. A check that follows links would report nothing here and
    // let the search go on to the good file in b, hiding the broken one.
    fs::create_symlink(root_ / "a" / "gone.so", broken);
    touch("b", "render.v.so");
    EXPECT_EQ(qel_find_named_plugin("render.v", path_of_a_b_own()), broken.string());
}

TEST_F(PluginSearch, APathIsUsedAsItStandsAndNothingElseIsLookedUp)
{
    touch("a", "render.x.so");
    const auto folders = path_of_a_b_own();
    // A slash anywhere makes the text a path. It comes back unchanged although no such file need
    // exist, and the render.x.so in folder a is not substituted for it.
    for (const char* path : {"./render.x.so", "/nowhere/render.x.so", "a/render.x.so"})
        EXPECT_EQ(qel_locate_plugin(path, folders, tunnel_name), path);
    // The search by name gives no result for these, even for the empty name, which
    // qel_locate_plugin replaces with the default before searching.
    for (const char* name : {"", ".", "..", "a/render.x"})
        EXPECT_FALSE(qel_find_named_plugin(name, folders).has_value()) << name;
}

TEST_F(PluginSearch, NoNameMeansTheTunnelPluginByName)
{
    // The file lies in the second folder, so the default name has to go through the same folder
    // search as a name that was given.
    const std::string tunnel = touch("b", "render.dorvalen.tunnel.so");
    EXPECT_EQ(qel_locate_plugin("", path_of_a_b_own(), tunnel_name), tunnel);
}

TEST_F(PluginSearch, ANameFoundNowhereIsAFailureNamingEveryFolder)
{
    const auto folders = path_of_a_b_own();
    try {
        qel_locate_plugin("render.missing", folders, tunnel_name);
        // Reached only if the call returns, which would mean that the missing plug-in went
        // unreported.
        FAIL() << "no failure";
    } catch (const qel_failure& failure) {
        EXPECT_EQ(failure.kind(), qel_failure_kind::plugin);
        const std::string message = failure.what();
        EXPECT_NE(message.find("render.missing"), std::string::npos) << message;
        // The message lists the folders so that a user can see where the plug-in was looked for.
        for (const auto& folder : folders)
            EXPECT_NE(message.find(folder.path), std::string::npos) << message;
    }
}

TEST(PluginName, IsTheFileNameWithoutSo)
{
    // Only a .so at the very end is cut, so a.so.1 stays whole. A file called just .so keeps its
    // name, as cutting it would leave nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"/p/render.dorvalen.tunnel.so", "render.dorvalen.tunnel"},
        {"render.example.quad.so", "render.example.quad"},
        {"/p/notes.txt", "notes.txt"},
        {"/p/.so", ".so"},
        {"/p/a.so.1", "a.so.1"},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(qel_plugin_name_of(path), name) << path;
}

} // namespace

// A front end that is not an executable finds the plug-in folder relative to its own file:
// the first candidate folder that exists, else the last (where it would be installed).
TEST_F(PluginSearch, PluginFolderNearAFile)
{
    fs::create_directories(root_ / "lib" / "qel" / "plugins");
    fs::create_directories(root_ / "lib" / "frei0r-1");
    const std::string anchor = (root_ / "lib" / "frei0r-1").string();
    // Candidates are taken relative to the anchor folder. lib/plugins does not exist yet, so the
    // second one wins, and the result is expected with the ".." already resolved.
    EXPECT_EQ(qel_plugin_dir_near(anchor, {"../plugins", "../qel/plugins"}), (root_ / "lib" / "qel" / "plugins").string());
    fs::create_directories(root_ / "lib" / "plugins");
    // Now both candidates exist and the order of the list decides.
    EXPECT_EQ(qel_plugin_dir_near(anchor, {"../plugins", "../qel/plugins"}), (root_ / "lib" / "plugins").string());
    // Neither exists, so the last candidate is returned; with an empty list, below, there is
    // nothing to return but an empty string.
    EXPECT_EQ(qel_plugin_dir_near(anchor, {"../none", "../missing"}), (root_ / "lib" / "missing").string());
    EXPECT_EQ(qel_plugin_dir_near(anchor, {}), "");
    // qel-host's own folder is the same rule from the executable's folder.
    const std::string exe_dir = fs::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(qel_own_plugin_dir(), qel_plugin_dir_near(exe_dir, {"../plugins", "../lib/qel/plugins"}));
}

// The file that loaded code lives in: this test program for its own function, none for no address.
TEST(OwnFile, NamesTheFileHoldingAnAddress)
{
    // Both sides are made canonical because the loader may report the program by a relative path
    // or through a link, while /proc/self/exe is itself a link.
    EXPECT_EQ(fs::canonical(qel_file_containing(reinterpret_cast<const void*>(&qel_file_containing))),
              fs::canonical("/proc/self/exe"));
    EXPECT_EQ(qel_file_containing(nullptr), "");
}
