// SPDX-License-Identifier: MIT
// What a render run leaves when it ends otherwise than well, and what its video is: no
// temporary outlives the run (a second signal, a plug-in that moves the working folder), the
// first signal keeps a playable video of the frames so far, a name ffmpeg writes more files
// from is written by ffmpeg in place, and the video has the frames' size, colours and rate.
// ffprobe, run as a third-party program, is the judge of every video.
#include "host_process.h"
#include "third_party_program.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;

namespace {

using args = std::vector<std::string>;

const std::string faulty = QEL_FAULTY_PLUGIN;

std::string bytes_of(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The entries under `folder` whose name starts with '.': temporaries.
std::vector<std::string> hidden_entries(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().filename().string().rfind('.', 0) == 0)
            found.push_back(fs::relative(entry.path(), folder).string());
    return found;
}

// ffprobe's word on the first video stream of `file`: "width=...\nheight=...\n..." lines.
std::string probe(const scratch_folder& scratch, const fs::path& file)
{
    third_party_options options;
    options.folder = scratch.work();
    options.private_folder = scratch.path() / "probe";
    options.out = scratch.path() / "probe.out";
    options.err = scratch.path() / "probe.err";
    fs::create_directories(options.private_folder);
    const third_party_result result =
        run_third_party({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                         "stream=width,height,nb_read_frames,color_space,color_range,r_frame_rate", "-of",
                         "default=noprint_wrappers=1", file.string()},
                        options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return bytes_of(options.out);
}

// Waits, with a bound, for the file a faulty plug-in makes when it reaches its fault.
bool reached(const fs::path& mark)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(mark) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return fs::exists(mark);
}


// The first signal, while frame 5 is being drawn: the run stops after it, and the video holds
// frames 0 to 5, finished by ffmpeg into a file it plays.
TEST(HostRunLeftovers, TheFirstSignalKeepsAPlayableVideoOfTheFramesSoFar)
{
    scratch_folder scratch;
    host_run_options options(scratch.work());
    const fs::path mark = scratch.path() / "stalled";
    options.env["QEL_TEST_FAULT"] = "begin_render:stall";
    options.env["QEL_TEST_FAULT_SKIP"] = "5";
    options.env["QEL_TEST_FAULT_MARK"] = mark.string();
    const int pid = start_host({"render", "--plugin", faulty, "--size", "32x32", "--frames", "500", "--video", "v.mp4"},
                               options);
    ASSERT_TRUE(reached(mark)) << "the plug-in never reached frame 5";
    ::kill(pid, SIGINT);
    fs::remove(mark);
    const bool ended = ended_within(pid, std::chrono::seconds(60));
    if (!ended)
        ::kill(pid, SIGKILL);
    const host_run run = wait_host(pid, options);
    ASSERT_TRUE(ended);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find("stopped by signal 2 after 6 frames; the video v.mp4 holds the 6 frames rendered; no sheet "
                           "was written"),
              std::string::npos)
        << run.err;
    ASSERT_TRUE(fs::exists(scratch.work() / "v.mp4")) << run.err;
    EXPECT_NE(probe(scratch, scratch.work() / "v.mp4").find("nb_read_frames=6\n"), std::string::npos);
    EXPECT_EQ(hidden_entries(scratch.work()), std::vector<std::string>{});
}

// A second signal ends the process at once; ffmpeg and every temporary go with it.
TEST(HostRunLeftovers, NoTemporaryOutlivesASecondSignal)
{
    scratch_folder scratch;
    host_run_options options(scratch.work());
    const fs::path mark = scratch.path() / "hanging";
    options.env["QEL_TEST_FAULT"] = "begin_render:hang";
    options.env["QEL_TEST_FAULT_SKIP"] = "3";
    options.env["QEL_TEST_FAULT_MARK"] = mark.string();
    const int pid = start_host({"render", "--plugin", faulty, "--size", "32x32", "--frames", "50", "--video", "v.mp4",
                                "--y4m", "y.y4m", "--progress", "p.txt", "--out", "f"},
                               options);
    ASSERT_TRUE(reached(mark)) << "the plug-in never reached its hang";
    // Signals sent close together may arrive as one: sent until the process has ended, the
    // first asks for a stop the hang never gives, a later one ends it.
    bool ended = false;
    for (int tries = 0; tries < 300 && !ended; ++tries) {
        ::kill(pid, SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ended = ended_within(pid, std::chrono::seconds(0));
    }
    if (!ended)
        ::kill(pid, SIGKILL);
    const host_run run = wait_host(pid, options);
    ASSERT_TRUE(ended);
    EXPECT_EQ(run.exit_code, 128 + SIGTERM) << run.err;
    EXPECT_EQ(hidden_entries(scratch.work()), std::vector<std::string>{}) << run.err;
    EXPECT_FALSE(fs::exists(scratch.work() / "v.mp4"));
}

// A plug-in that moves the process to "/" in prepare moves no output: every file lands where
// the run started, and no temporary stays behind.
TEST(HostRunLeftovers, OutputsStayInTheStartFolderWhenAPluginChangesFolder)
{
    scratch_folder scratch;
    host_run_options options(scratch.work());
    options.env["QEL_TEST_FAULT"] = "prepare:chdir_root";
    const host_run run = run_host({"render", "--plugin", faulty, "--size", "16x16", "--frames", "3", "--out",
                                   "qel-test-frames", "--sheet", "qel-test-sheet.png", "--video", "qel-test-v.mp4",
                                   "--y4m", "qel-test.y4m"},
                                  options);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(scratch.work_contents(),
              (std::vector<std::string>{"qel-test-frames", "qel-test-frames/frame-0000.png",
                                        "qel-test-frames/frame-0001.png", "qel-test-frames/frame-0002.png",
                                        "qel-test-sheet.png", "qel-test-v.mp4", "qel-test.y4m"}));
    EXPECT_NE(probe(scratch, scratch.work() / "qel-test-v.mp4").find("nb_read_frames=3\n"), std::string::npos);
}

struct by_name_case {
    const char* name;
    std::string video;                       // --video's name
    std::vector<std::string> written;        // what the folder holds after (foobar.txt aside)
};

void PrintTo(const by_name_case& c, std::ostream* out)
{
    *out << c.name;
}

class HostVideoByName : public testing::TestWithParam<by_name_case> {};

// A pattern or a segmenting format: ffmpeg writes its files under their own names, in place.
TEST_P(HostVideoByName, FfmpegWritesItsOwnNamesInPlace)
{
    const by_name_case& c = GetParam();
    scratch_folder scratch;
    const host_run run = run_host({"render", "--size", "32x32", "--frames", "3", "--video", c.video}, {scratch.work()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> contents = scratch.work_contents();
    std::erase(contents, "foobar.txt");
    EXPECT_EQ(contents, c.written);
    for (const std::string& name : c.written)
        EXPECT_EQ(bytes_of(scratch.work() / name).find("\n."), std::string::npos) << name << " names a hidden file";
}

INSTANTIATE_TEST_SUITE_P(
    Names, HostVideoByName,
    testing::Values(by_name_case{"picture_pattern", "img%03d.png", {"img001.png", "img002.png", "img003.png"}},
                    by_name_case{"playlist", "x.m3u8", {"x.m3u8", "x0.ts"}}),
    [](const testing::TestParamInfo<by_name_case>& info) { return std::string(info.param.name); });

// An odd size is padded to even sides (never scaled), the report says so, and the video is
// tagged as the frames are: BT.601, limited range.
TEST(HostRunLeftovers, TheVideoIsPaddedNotScaledAndTaggedBt601LimitedRange)
{
    scratch_folder scratch;
    const host_run run = run_host({"render", "--size", "41x31", "--frames", "2", "--video", "v.mp4"}, {scratch.work()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("video: v.mp4 (padded to 42x32 with black (4:2:0 needs even sides))\n"), std::string::npos)
        << run.out;
    const std::string probed = probe(scratch, scratch.work() / "v.mp4");
    for (const char* line : {"width=42\n", "height=32\n", "color_range=tv\n", "color_space=smpte170m\n"})
        EXPECT_NE(probed.find(line), std::string::npos) << line << " not in:\n" << probed;
}

struct rate_case {
    const char* name;
    std::string given;     // --fps
    std::string y4m_rate;  // the header's F field
};

void PrintTo(const rate_case& c, std::ostream* out)
{
    *out << c.name;
}

class HostFrameRates : public testing::TestWithParam<rate_case> {};

// --fps as ffmpeg takes it: the y4m header and the video say the very rate given.
TEST_P(HostFrameRates, TheStreamAndTheVideoCarryTheRateGiven)
{
    const rate_case& c = GetParam();
    scratch_folder scratch;
    const host_run run = run_host({"render", "--size", "16x16", "--frames", "3", "--fps", c.given, "--y4m", "v.y4m",
                                   "--video", "v.mp4"},
                                  {scratch.work()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string y4m = bytes_of(scratch.work() / "v.y4m");
    EXPECT_EQ(y4m.substr(0, y4m.find(" Ip")), "YUV4MPEG2 W16 H16 " + c.y4m_rate);
    const std::string rate = c.y4m_rate.substr(1);
    EXPECT_NE(probe(scratch, scratch.work() / "v.mp4").find("r_frame_rate=" + rate.substr(0, rate.find(':')) + "/"
                                                            + rate.substr(rate.find(':') + 1) + "\n"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Rates, HostFrameRates,
                         testing::Values(rate_case{"fraction", "30000/1001", "F30000:1001"},
                                         rate_case{"decimal", "29.97", "F2997:100"},
                                         rate_case{"name", "ntsc-film", "F24000:1001"},
                                         rate_case{"whole", "25", "F25:1"}),
                         [](const testing::TestParamInfo<rate_case>& info) { return std::string(info.param.name); });

TEST(HostFrameRates, ARateOutsideItsBoundsOrMalformedIsBadUsage)
{
    scratch_folder scratch;
    for (const std::string given : {"0", "241", "1/0", "30/", "2.5.1", "fast", "-30"}) {
        const host_run run = run_host({"render", "--frames", "1", "--fps", given}, {scratch.work()});
        EXPECT_EQ(run.exit_code, 2) << given << ": " << run.err;
        EXPECT_NE(run.err.find("--fps " + given + ": "), std::string::npos) << run.err;
    }
    EXPECT_TRUE(scratch.work_contents().empty());
}

} // namespace
