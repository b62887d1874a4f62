// SPDX-License-Identifier: MIT
// qel-host list over a plug-in folder as users have them: a plug-in of this interface, this
// project's frei0r bridge, another frei0r plug-in, a shared object of neither interface, a
// text file under a shared object's name and a note; and a --plugin-dir that is no folder.
#include "host_process.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// Plain substring search: callers put "\n" at the start or end of the part when it must begin or
// finish a line.
bool has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// GoogleTest builds a new fixture for each test, so every test gets its own scratch folder and a
// freshly filled plug-in folder.
class HostList : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = scratch_.path() / "plugins";
        fs::create_directories(folder_);
        // The copies keep their file names, and the tests rebuild the expected paths the same way.
        // copy_file throws if the target exists, so the four names must differ.
        for (const char* file : {QEL_QUAD_PLUGIN, QEL_TUNNEL_BRIDGE, QEL_PLAIN_FREI0R, QEL_NOT_A_PLUGIN})
            fs::copy_file(file, folder_ / fs::path(file).filename());
        // Named like a shared object but holding text: with QEL_NOT_A_PLUGIN it makes the 2 passed
        // over in the summary, while notes.txt is the 1 other file.
        std::ofstream(folder_ / "render.fake.so") << "text under a plug-in's name\n";
        std::ofstream(folder_ / "notes.txt") << "not a plug-in\n";
    }

    // Runs list on the fixture's folder, with the extra options placed after --plugin-dir.
    host_run list(std::vector<std::string> extra = {})
    {
        std::vector<std::string> args = {"list", "--plugin-dir", folder_.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        host_run_options options(scratch_.work());
        // The tests match exact totals, so this variable is set here for the run.
        options.env["QEL_PLUGIN_PATH"] = "";
        return run_host(args, options);
    }

    scratch_folder scratch_;
    fs::path folder_;
};

TEST_F(HostList, NamesFrei0rPluginsAndTheBridgesAndSumsUpTheOtherFiles)
{
    const host_run run = list();
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // Nothing is reported of the files that are no plug-ins: they are counted.
    EXPECT_EQ(run.err, "");
    const std::string bridge = (folder_ / fs::path(QEL_TUNNEL_BRIDGE).filename()).string();
    // The match stops after the quoted name and a space, so what follows on that line is left
    // unchecked.
    EXPECT_TRUE(has(run.out, "\nqel_tunnel  " + bridge + "\n  frei0r source  \"dorvalen tunnel\" ")) << run.out;
    EXPECT_TRUE(has(run.out, "; this project's bridge to render.dorvalen.tunnel module 0\n")) << run.out;
    EXPECT_TRUE(has(run.out, "parameters: speed (double), start (double), trans_position (double), tex0 (string), "
                             "tex1 (string), child (bool), flight (string), fit (string)\n"))
        << run.out;
    const std::string plain = (folder_ / fs::path(QEL_PLAIN_FREI0R).filename()).string();
    // The match starts at the path, so the name printed before it is not checked; the lines below
    // it are matched whole.
    EXPECT_TRUE(has(run.out, "  " + plain + "\n  frei0r filter  \"plain test filter\" 2.3, by the host tests\n"
                             "            passes its frames through\n"
                             "            2 parameters: amount (double), on (bool)\n"))
        << run.out;
    EXPECT_TRUE(has(run.out, "renderers;example;quad")) << run.out;
    // The quad, the two frei0r plug-ins and qel-host's own tunnel.
    EXPECT_TRUE(has(run.out, "\n4 plug-ins found (2 frei0r, 1 of them this project's bridge), 2 shared objects that "
                             "are no plug-ins passed over (--all names them), 1 other file passed over (not shared "
                             "objects)\n"))
        << run.out;
}

TEST_F(HostList, AllNamesEachSharedObjectThatIsNoPlugin)
{
    // Both options must give the same messages and the same summary.
    for (const char* option : {"--all", "--verbose"}) {
        SCOPED_TRACE(option);
        const host_run run = list({option});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const std::string other = (folder_ / fs::path(QEL_NOT_A_PLUGIN).filename()).string();
        EXPECT_TRUE(has(run.err, "qel-host: list: skipped " + other + ": no symbol get_num_modules")) << run.err;
        EXPECT_TRUE(has(run.err, "qel-host: list: skipped " + (folder_ / "render.fake.so").string()
                                     + ": not a shared object"))
            << run.err;
        // Even here a file without a shared object's name is counted but not named.
        EXPECT_FALSE(has(run.err, "notes.txt")) << run.err;
        // Three plug-ins in the folder and the host's own tunnel make 4; the summary now says
        // "skipped" and points to the messages.
        EXPECT_TRUE(has(run.out, "4 plug-ins found (2 frei0r, 1 of them this project's bridge), 2 files skipped (see "
                                 "the messages above), 1 other file passed over"))
            << run.out;
    }
}

TEST_F(HostList, APluginDirThatIsNoFolderIsRefusedNamingIt)
{
    const fs::path missing = scratch_.path() / "nope";
    const fs::path file = folder_ / "notes.txt";
    // One path was never created, the other is a text file made by SetUp; each has its own reason
    // in the message.
    for (const auto& [dir, why] : {std::pair{missing, "no such folder"}, std::pair{file, "not a folder"}}) {
        host_run_options options(scratch_.work());
        // Calls run_host directly because list() always passes the fixture's folder.
        const host_run run = run_host({"list", "--plugin-dir", dir.string()}, options);
        EXPECT_EQ(run.exit_code, 2) << run.err;
        // Compares the whole of standard error, so a second message would fail the test too.
        EXPECT_EQ(run.err, "qel-host: --plugin-dir " + dir.string() + ": " + why + "\n");
        EXPECT_EQ(run.out, "");
    }
}

} // namespace
