// SPDX-License-Identifier: MIT
// qel-host render --range: pieces of a run rendered apart are the whole run, file for file and
// byte for byte, and a piece writes exactly its own frame numbers.
#include "host_process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

std::string bytes_of(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> files_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<std::string> run_args = {"render", "--size", "48x32", "--frames", "7", "--position", "2:30"};

host_run render_into(const scratch_folder& scratch, const std::string& folder, const std::vector<std::string>& extra)
{
    std::vector<std::string> args = run_args;
    args.insert(args.end(), {"--out", folder});
    args.insert(args.end(), extra.begin(), extra.end());
    return run_host(args, {scratch.work()});
}

TEST(HostRange, PiecesRenderedApartIntoOneFolderEqualTheWholeRunByteForByte)
{
    scratch_folder scratch;
    const host_run whole = render_into(scratch, "whole", {});
    ASSERT_EQ(whole.exit_code, 0) << whole.err;
    // Out of order, as machines finish: the later piece first. It starts at an odd frame, so
    // its frames go through the framebuffers in the other order than in the whole run.
    const host_run later = render_into(scratch, "pieces", {"--range", "3:6"});
    ASSERT_EQ(later.exit_code, 0) << later.err;
    EXPECT_NE(later.out.find("frames: 4 PNG files in pieces/ (frame-0003.png to frame-0006.png)"), std::string::npos)
        << later.out;
    const host_run earlier = render_into(scratch, "pieces", {"--range", "0:2"});
    ASSERT_EQ(earlier.exit_code, 0) << earlier.err;

    const std::vector<std::string> names = files_in(scratch.work() / "whole");
    ASSERT_EQ(names.size(), 7u);
    EXPECT_EQ(files_in(scratch.work() / "pieces"), names);
    for (const std::string& name : names) {
        const std::string expected = bytes_of(scratch.work() / "whole" / name);
        EXPECT_EQ(bytes_of(scratch.work() / "pieces" / name), expected) << name << " differs";
    }
    // The frames differ from each other, so a piece that rendered the wrong positions shows.
    EXPECT_NE(bytes_of(scratch.work() / "whole" / names[2]), bytes_of(scratch.work() / "whole" / names[3]));
}

TEST(HostRange, APieceWritesItsOwnFrameNumbersOnlyAndLeavesOtherFilesAlone)
{
    scratch_folder scratch;
    fs::create_directories(scratch.work() / "f");
    // Another piece's frame, already there: not this run's to touch.
    std::ofstream(scratch.work() / "f" / "frame-0000.png") << "another piece";
    const host_run run = render_into(scratch, "f", {"--range", "2:3"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(files_in(scratch.work() / "f"),
              (std::vector<std::string>{"frame-0000.png", "frame-0002.png", "frame-0003.png"}));
    EXPECT_EQ(bytes_of(scratch.work() / "f" / "frame-0000.png"), "another piece");
}

// A run of 10001 frames numbers its files with five digits; so does each piece of it, however
// few frames the piece has, and --clean-out then finds nothing of another run among them.
TEST(HostRange, PiecesOfARunLongerThanTenThousandFramesKeepItsFiveDigits)
{
    scratch_folder scratch;
    const std::vector<std::string> run = {"render", "--size", "1x1", "--frames", "10001", "--out", "f"};
    const auto piece = [&](const std::string& range, const std::vector<std::string>& extra) {
        std::vector<std::string> args = run;
        args.insert(args.end(), {"--range", range});
        args.insert(args.end(), extra.begin(), extra.end());
        return run_host(args, {scratch.work()});
    };
    const host_run first = piece("0:1", {});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_NE(first.out.find("frames: 2 PNG files in f/ (frame-00000.png to frame-00001.png)"), std::string::npos)
        << first.out;
    EXPECT_EQ(files_in(scratch.work() / "f"), (std::vector<std::string>{"frame-00000.png", "frame-00001.png"}));
    // Its own files and the other piece's are the run's: the clean-up removes none of them.
    for (const std::string& range : {std::string("10000:10000"), std::string("0:1")}) {
        const host_run cleaning = piece(range, {"--clean-out"});
        ASSERT_EQ(cleaning.exit_code, 0) << range << ": " << cleaning.err;
        EXPECT_EQ(cleaning.err, "") << range;
        EXPECT_EQ(files_in(scratch.work() / "f"),
                  (std::vector<std::string>{"frame-00000.png", "frame-00001.png", "frame-10000.png"}))
            << range;
    }
}

// An hour at 30 frames a second, and the longest run: the frame numbers get the digits the run
// needs, and a billion-frame run starts at once: nothing is made per frame of the run up front.
TEST(HostRange, ALongRunNamesItsFramesWithTheDigitsItNeeds)
{
    const struct {
        std::string frames;
        std::string range;
        std::vector<std::string> names;
    } cases[] = {
        {"108000", "107998:107999", {"frame-107998.png", "frame-107999.png"}},
        {"1000000000", "999999999:999999999", {"frame-999999999.png"}},
    };
    for (const auto& c : cases) {
        scratch_folder scratch;
        const host_run run = run_host({"render", "--size", "16x16", "--frames", c.frames, "--range", c.range, "--out", "f"},
                                      {scratch.work()});
        ASSERT_EQ(run.exit_code, 0) << c.frames << ": " << run.err;
        EXPECT_EQ(files_in(scratch.work() / "f"), c.names) << c.frames;
    }
}

TEST(HostRange, ARangeOutsideTheRunOrMalformedIsAUsageErrorThatWritesNothing)
{
    const struct {
        std::string range;
        std::string message;
    } cases[] = {
        {"0:7", "--range 0:7: the run has 7 frames (--frames), numbered 0 to 6"},
        {"5:2", "--range 5:2: FIRST must not come after LAST"},
        {"3", "--range 3: a range is FIRST:LAST"},
        {"1:2:3", "--range 1:2:3: a range is FIRST:LAST"},
        {"-1:2", "--range -1:2: FIRST must be a whole number"},
        {"1:x", "--range 1:x: LAST must be a whole number"},
        {":", "--range :: FIRST must be a whole number"},
    };
    for (const auto& c : cases) {
        scratch_folder scratch;
        const host_run run = render_into(scratch, "f", {"--range", c.range});
        EXPECT_EQ(run.exit_code, 2) << c.range << ": " << run.err;
        EXPECT_NE(run.err.find("qel-host: " + c.message), std::string::npos) << c.range << ": " << run.err;
        EXPECT_TRUE(scratch.work_contents().empty()) << c.range;
    }
    scratch_folder scratch;
    const host_run sheet = render_into(scratch, "f", {"--range", "0:1", "--sheet", "s.png"});
    EXPECT_EQ(sheet.exit_code, 2);
    EXPECT_NE(sheet.err.find("qel-host: --sheet with --range"), std::string::npos) << sheet.err;
    EXPECT_TRUE(scratch.work_contents().empty());
}

} // namespace
