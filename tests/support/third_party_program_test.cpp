// SPDX-License-Identifier: MIT
// The runner of third-party programs: what it confines is confined, and a program that hangs
// is ended at the limit with a line naming what was still running, itself and what it started.
#include "third_party_program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Runs real shells through run_third_party, each test in a temporary folder that is deleted at
// scope end, and checks the results. One test prints the variables the child sees and compares the
// text; the other lets a pipeline outlast a one-second limit and checks exit code, message and
// captured error text.
struct scratch {
    fs::path path;
    scratch()
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array.
        char name[] = "/tmp/qel-third-party-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~scratch() { fs::remove_all(path); }
};

std::string text_of(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(ThirdPartyProgram, TheProgramSeesOnlyThePluginFoldersNamed)
{
    scratch folder;
    // Both values stand in the caller's environment, so the output shows whether the first is
    // replaced and the second removed.
    setenv("LADSPA_PATH", "/usr/lib/ladspa", 1);
    setenv("QEL_TEST_UNSET", "caller's", 1);
    third_party_options options;
    options.folder = folder.path;
    options.plugins.frei0r = {"/opt/bridges"};
    options.unset = {"QEL_TEST_UNSET"};
    options.env["QEL_TEST_SET"] = "given";
    options.out = folder.path / "env.txt";
    // ${NAME-unset} prints "unset" only for a missing variable, which tells it apart from one that
    // is set but empty.
    const third_party_result r = run_third_party({"sh", "-c", "echo \"$LADSPA_PATH|$LV2_PATH|$FREI0R_PATH|"
                                                              "${GST_PLUGIN_SYSTEM_PATH-unset}|"
                                                              "${QEL_TEST_UNSET-unset}|$QEL_TEST_SET\""},
                                                 options);
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.timed_out, "");
    const std::string empty = (folder.path / "no-plugins").string();
    EXPECT_EQ(text_of(options.out), empty + "|" + empty + "|/opt/bridges||unset|given\n");
    EXPECT_TRUE(fs::is_empty(empty));
    // No module was named, yet the folder is still made, without links.
    EXPECT_TRUE(fs::is_empty(folder.path / "mlt-modules"));
}

TEST(ThirdPartyProgram, AHangIsEndedAtTheLimitNamingWhatStillRan)
{
    scratch folder;
    third_party_options options;
    options.folder = folder.path;
    options.limit_seconds = 1;
    options.err = folder.path / "err.txt";
    // The echo after the pipeline keeps bash waiting as a third process, while cat waits for
    // sleep's output; the message lists all three in sorted order.
    const third_party_result r = run_third_party({"bash", "-c", "sleep 100 | cat; echo finished"}, options);
    EXPECT_EQ(r.exit_code, 128 + 9);
    EXPECT_EQ(r.timed_out, "qel test: bash did not finish within 1 s (still running: bash, cat, sleep); killed");
    EXPECT_NE(r.err.find(r.timed_out), std::string::npos) << r.err;
}
