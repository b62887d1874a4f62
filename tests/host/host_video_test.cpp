// SPDX-License-Identifier: MIT
// qel-host render --video, fed to a stand-in for ffmpeg: a script that records its arguments
// and keeps what it is sent (the real encoder need not be installed for the pipe to be tested).
#include "host_process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

std::string text_of(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes an executable "ffmpeg" into `bin`: it puts its arguments into $QEL_TEST_FFMPEG_ARGS,
// then runs `body` with the output file (its last argument) as $out.
void make_ffmpeg(const fs::path& bin, const std::string& body)
{
    fs::create_directories(bin);
    const fs::path script = bin / "ffmpeg";
    std::ofstream(script) << "#!/bin/sh\n"
                             "echo \"$@\" > \"$QEL_TEST_FFMPEG_ARGS\"\n"
                             "for out; do :; done\n"
                          << body << "\n";
    ::chmod(script.c_str(), 0755);
}

struct video_fixture {
    scratch_folder scratch;
    host_run_options options{scratch.work()};

    explicit video_fixture(const std::string& ffmpeg_body)
    {
        make_ffmpeg(scratch.path() / "bin", ffmpeg_body);
        options.env["PATH"] = (scratch.path() / "bin").string() + ":/usr/bin:/bin";
        options.env["QEL_TEST_FFMPEG_ARGS"] = (scratch.path() / "ffmpeg-args").string();
    }
};

TEST(HostVideo, FramesGoThroughFfmpegRawAndWholeIntoTheFileNamed)
{
    video_fixture f("cat > \"$out\"");
    constexpr int width = 40, height = 30, frames = 5;
    fs::create_directory(f.scratch.work() / "clips");   // only --out makes its folder
    const host_run run = run_host({"render", "--size", "40x30", "--frames", "5", "--fps", "24", "--video", "clips/run.mp4"},
                                  f.options);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("video: clips/run.mp4"), std::string::npos) << run.out;
    // Every frame, as 4 bytes a pixel, in one stream; the file appears under its own name only.
    EXPECT_EQ(text_of(f.scratch.work() / "clips" / "run.mp4").size(), std::size_t(width * height * 4 * frames));
    EXPECT_EQ(f.scratch.work_contents(), (std::vector<std::string>{"clips", "clips/run.mp4", "foobar.txt"}));
    const std::string args = text_of(f.scratch.path() / "ffmpeg-args");
    for (const char* expected : {"-f rawvideo", "-pix_fmt rgba", "-s 40x30", "-framerate 24", "-i pipe:0"})
        EXPECT_NE(args.find(expected), std::string::npos) << expected << " not in: " << args;
}

TEST(HostVideo, AFailingFfmpegFailsTheRunAndLeavesNoVideo)
{
    // Only the run with frames fails: the check before the first frame (an empty input) passes.
    video_fixture f("case \"$*\" in *pipe:0*) echo 'cannot encode' >&2; exit 3;; esac; cat > \"$out\"");
    const host_run run = run_host({"render", "--size", "40x30", "--frames", "5", "--video", "run.mp4"}, f.options);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("cannot encode"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("qel-host: run.mp4: ffmpeg"), std::string::npos) << run.err;
    EXPECT_EQ(f.scratch.work_contents(), (std::vector<std::string>{"foobar.txt"}));
}

} // namespace
