// SPDX-License-Identifier: MIT
// qel-host render --y4m, judged by the real ffmpeg: what it decodes from the stream is the
// run's PNG frames within the colour conversion's rounding (4:4:4), or its own conversion of
// those frames (4:2:0); a reader that quits early ends the run with exit code 1 and one line;
// standard output carries the stream and nothing else; a player takes it told nothing about it.
#include "frame_name.h"
#include "host_process.h"
#include "png_picture.h"
#include "process_watch.h"
#include "third_party_program.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string bytes_of(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a bash script in the scratch folder's working folder, with $QEL naming qel-host; the
// programs it starts have their plug-in scans confined and a time limit (see
// third_party_program.h).
int run_script(const scratch_folder& scratch, const std::string& script)
{
    const fs::path file = scratch.path() / "run.sh";
    std::ofstream(file) << "set -o pipefail\n" << script << "\n";
    third_party_options options;
    options.folder = scratch.work();
    options.private_folder = scratch.path() / "third-party";
    options.env["QEL"] = QEL_HOST_FILE;
    options.out = options.err = scratch.path() / "script.out";
    return run_third_party({"bash", file.string()}, options).exit_code;
}

std::size_t y4m_frame_bytes(int width, int height, bool full_chroma)
{
    const std::size_t chroma = full_chroma ? std::size_t(width) * std::size_t(height)
                                           : std::size_t((width + 1) / 2) * std::size_t((height + 1) / 2);
    return std::size_t(width) * std::size_t(height) + 2 * chroma;
}

TEST(HostY4m, A444StreamOnStandardOutputDecodesInFfmpegToThePngFramesWithinRounding)
{
    scratch_folder scratch;
    constexpr int width = 96, height = 64, frames = 3;
    ASSERT_EQ(run_script(scratch, "\"$QEL\" render --size 96x64 --frames 3 --position 2:30 --out f --y4m - "
                                  "--y4m-chroma 444 2> err.txt | tee stream.y4m | "
                                  "ffmpeg -v error -i - -f rawvideo -pix_fmt rgb24 decoded.rgb"),
              0)
        << bytes_of(scratch.path() / "script.out") << bytes_of(scratch.work() / "err.txt");

    // Standard output held the stream and nothing else; the report went to standard error.
    const std::string stream = bytes_of(scratch.work() / "stream.y4m");
    const std::string header = "YUV4MPEG2 W96 H64 F30:1 Ip A1:1 C444 XYSCSS=444 XCOLORRANGE=LIMITED\n";
    EXPECT_EQ(stream.substr(0, header.size()), header);
    EXPECT_EQ(stream.size(), header.size() + frames * (6 + y4m_frame_bytes(width, height, true)));
    EXPECT_NE(bytes_of(scratch.work() / "err.txt").find("y4m stream: standard output, 3 frames, 4:4:4"),
              std::string::npos);

    const std::string decoded = bytes_of(scratch.work() / "decoded.rgb");
    ASSERT_EQ(decoded.size(), std::size_t(frames * width * height * 3));
    for (int i = 0; i < frames; ++i) {
        const png_picture png = decode_png(scratch.work() / "f" / frame_name(i));
        ASSERT_EQ(png.error, "");
        int worst = 0;
        double total = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int got = std::uint8_t(decoded[((std::size_t(i) * height + y) * width + x) * 3 + c]);
                    const int difference = std::abs(got - int(png.at(x, y)[c]));
                    worst = std::max(worst, difference);
                    total += difference;
                }
        // 8-bit limited-range Y'CbCr holds RGB to within about two levels each way.
        EXPECT_LE(worst, 2) << "frame " << i;
        EXPECT_LT(total / (width * height * 3), 1.0) << "frame " << i;
    }
}

struct planar_case {
    const char* size;
    int width, height;
};

void PrintTo(const planar_case& c, std::ostream* out)
{
    *out << c.size;
}

class HostY4m420 : public testing::TestWithParam<planar_case> {};

TEST_P(HostY4m420, A420FileHoldsWhatFfmpegMakesOfThePngFrames)
{
    const planar_case& c = GetParam();
    scratch_folder scratch;
    constexpr int frames = 3;
    const std::string size = c.size;
    ASSERT_EQ(run_script(scratch,
                         "mkdir clips\n"
                         "\"$QEL\" render --size " + size + " --frames 3 --fps 24 --out f --y4m clips/s.y4m > out.txt\n"
                         "ffprobe -v error -count_frames -show_entries "
                         "stream=width,height,pix_fmt,color_range,r_frame_rate,nb_read_frames -of default=nw=1 "
                         "clips/s.y4m > probe.txt\n"
                         "ffmpeg -v error -i clips/s.y4m -f rawvideo ours.yuv\n"
                         "ffmpeg -v error -i f/frame-%04d.png -vf scale=out_range=tv:flags=area+accurate_rnd "
                         "-pix_fmt yuv420p -f rawvideo reference.yuv"),
              0)
        << bytes_of(scratch.path() / "script.out");
    EXPECT_EQ(bytes_of(scratch.work() / "probe.txt"),
              "width=" + std::to_string(c.width) + "\nheight=" + std::to_string(c.height)
                  + "\npix_fmt=yuv420p\ncolor_range=tv\nr_frame_rate=24/1\nnb_read_frames=3\n");
    EXPECT_NE(bytes_of(scratch.work() / "out.txt").find("y4m stream: clips/s.y4m, 3 frames, 4:2:0, BT.601, limited range"),
              std::string::npos);
    // Only the stream under its own name: no temporary left beside it.
    EXPECT_EQ(fs::directory_iterator(scratch.work() / "clips")->path().filename(), "s.y4m");
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.work() / "clips"), fs::directory_iterator()), 1);

    const std::string ours = bytes_of(scratch.work() / "ours.yuv");
    const std::string reference = bytes_of(scratch.work() / "reference.yuv");
    const std::size_t frame_bytes = y4m_frame_bytes(c.width, c.height, false);
    const std::size_t luma = std::size_t(c.width) * std::size_t(c.height);
    ASSERT_EQ(ours.size(), frames * frame_bytes);
    ASSERT_EQ(reference.size(), ours.size());
    // ffmpeg averages 2x2 blocks for chroma only where the sides are even; the luma plane is
    // compared whatever the size.
    const bool even = c.width % 2 == 0 && c.height % 2 == 0;
    for (int i = 0; i < frames; ++i) {
        const std::size_t end = even ? frame_bytes : luma;
        int worst = 0;
        for (std::size_t b = 0; b < end; ++b)
            worst = std::max(worst, std::abs(int(std::uint8_t(ours[i * frame_bytes + b]))
                                             - int(std::uint8_t(reference[i * frame_bytes + b]))));
        EXPECT_LE(worst, 1) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, HostY4m420,
                         testing::Values(planar_case{"96x64", 96, 64}, planar_case{"33x17", 33, 17}),
                         [](const testing::TestParamInfo<planar_case>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST(HostY4m, AReaderThatQuitsEarlyEndsTheRunWithExitCode1AndOneLine)
{
    scratch_folder scratch;
    // head takes less than the first frame and quits; qel-host must not die of SIGPIPE or wait.
    ASSERT_EQ(run_script(scratch, "\"$QEL\" render --size 256x256 --frames 2000 --y4m - 2> err.txt | head -c 1000 "
                                  "> head.out\n"
                                  "echo \"${PIPESTATUS[0]}\" > status.txt"),
              0)
        << bytes_of(scratch.path() / "script.out");
    EXPECT_EQ(bytes_of(scratch.work() / "status.txt"), "1\n");
    EXPECT_EQ(bytes_of(scratch.work() / "head.out").substr(0, 10), "YUV4MPEG2 ");
    const std::string err = bytes_of(scratch.work() / "err.txt");
    EXPECT_EQ(err.rfind("qel-host: --y4m -: the reader closed the stream after ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// Binary over the screen helps nobody: refused before the plug-in is even loaded, so nothing
// is written, not even the tunnel's foobar.txt.
TEST(HostY4m, StandardOutputOnATerminalIsRefusedWithExitCode2AndNothingWritten)
{
    scratch_folder scratch;
    host_run_options options(scratch.work());
    options.out_on_terminal = true;
    const host_run run = run_host({"render", "--size", "32x32", "--frames", "2", "--y4m", "-"}, options);
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_EQ(run.err.rfind("qel-host: --y4m -: standard output is a terminal, and the stream is binary; ", 0), 0u)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out, "") << "nothing reached the terminal";
    EXPECT_TRUE(scratch.work_contents().empty());
}

TEST(HostY4m, AFifoIsWrittenInPlaceAndALinkAtTheNameIsReplacedNotFollowed)
{
    scratch_folder scratch;
    const fs::path work = scratch.work();
    std::ofstream(work / "precious.txt") << "keep me";
    fs::create_symlink("precious.txt", work / "linked.y4m");
    ASSERT_EQ(::mkfifo((work / "pipe.y4m").c_str(), 0600), 0);
    ASSERT_EQ(run_script(scratch, "\"$QEL\" render --size 40x30 --frames 2 -y --y4m linked.y4m > /dev/null\n"
                                  "cat pipe.y4m > from-fifo.y4m &\n"
                                  "\"$QEL\" render --size 40x30 --frames 2 --y4m pipe.y4m > /dev/null\n"
                                  "wait"),
              0)
        << bytes_of(scratch.path() / "script.out");
    EXPECT_EQ(bytes_of(work / "precious.txt"), "keep me");
    EXPECT_FALSE(fs::is_symlink(work / "linked.y4m"));
    const std::string stream = bytes_of(work / "linked.y4m");
    EXPECT_EQ(stream.size(), std::string("YUV4MPEG2 W40 H30 F30:1 Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=LIMITED\n").size()
                                 + 2 * (6 + y4m_frame_bytes(40, 30, false)));
    EXPECT_TRUE(fs::is_fifo(work / "pipe.y4m"));
    EXPECT_EQ(bytes_of(work / "from-fifo.y4m"), stream);
}

// A reader that falls behind: once the pipe is full, qel-host's writes wait for the reader as
// a shell's '>' would, rather than fail, and the stream read in the end is whole.
TEST(HostY4m, AFullFifoWaitsForItsReader)
{
    scratch_folder scratch;
    const host_run_options options(scratch.work());
    const fs::path fifo = scratch.work() / "slow.y4m";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader is there before qel-host opens the FIFO, and reads nothing until it is full.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const int pid = start_host({"render", "--size", "64x64", "--frames", "40", "--y4m", "slow.y4m"}, options);
    // Full once a write of qel-host's waits for room (a thread of it sleeps in the kernel's pipe
    // write); it cannot fill without that.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        siginfo_t ended {};
        const bool gone = ::waitid(P_PID, id_t(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid;
        if (gone || thread_sleeps_in(pid, "pipe_write") || std::chrono::steady_clock::now() >= give_up)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(::fcntl(reader, F_SETFL, ::fcntl(reader, F_GETFL) & ~O_NONBLOCK), 0);
    std::string stream;
    char buffer[65536];
    for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;)
        stream.append(buffer, std::size_t(got));
    ::close(reader);
    const host_run run = wait_host(pid, options);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(stream.size(), std::string("YUV4MPEG2 W64 H64 F30:1 Ip A1:1 C420jpeg XYSCSS=420JPEG XCOLORRANGE=LIMITED\n").size()
                                 + 40 * (6 + y4m_frame_bytes(64, 64, false)));
}

// `qel-host render --y4m - | mpv -`: mpv, told nothing about the stream (its home is the
// scratch folder, so no configuration either), takes it as raw video of the run's size and
// format and plays it to its end. Its one argument says there is no screen to show it on.
TEST(HostY4m, MpvPlaysTheStreamFromStandardInputToldNothingAboutIt)
{
    scratch_folder scratch;
    ASSERT_EQ(run_script(scratch, "export HOME=\"$PWD\"; command -v mpv || { echo 'mpv is missing (Debian package "
                                  "mpv)'; exit 3; }; \"$QEL\" render --size 64x48 --frames 6 --position 2:30 --y4m - "
                                  "2> err.txt | mpv --vo=null - > mpv.txt 2>&1"),
              0)
        << bytes_of(scratch.path() / "script.out") << bytes_of(scratch.work() / "err.txt")
        << bytes_of(scratch.work() / "mpv.txt");
    const std::string played = bytes_of(scratch.work() / "mpv.txt");
    EXPECT_NE(played.find("rawvideo 64x48 30.000fps"), std::string::npos) << played;
    EXPECT_NE(played.find("VO: [null] 64x48 yuv420p"), std::string::npos) << played;
    EXPECT_NE(played.find("(End of file)"), std::string::npos) << played;
    EXPECT_NE(bytes_of(scratch.work() / "err.txt").find("y4m stream: standard output, 6 frames"), std::string::npos);
}

class HostY4mFifoWithoutReader : public testing::TestWithParam<int> {};

// A FIFO that nobody reads: the wait for a reader is a wait that a stop signal ends, with the
// stop's message and exit code 1, and nothing is rendered.
TEST_P(HostY4mFifoWithoutReader, AStopSignalEndsTheWaitWithAMessage)
{
    const int signal = GetParam();
    scratch_folder scratch;
    const host_run_options options(scratch.work());
    ASSERT_EQ(::mkfifo((scratch.work() / "f.y4m").c_str(), 0600), 0);
    const int pid = start_host({"render", "--size", "16x16", "--frames", "3", "--y4m", "f.y4m"}, options);
    // The wait catches the stop signals; without that, the signal is sent after the time limit.
    const int worker = worker_of(pid);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!catches_signal(worker, signal) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(pid, signal);
    const host_run run = wait_host(pid, options);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_EQ(run.err, "qel-host: --y4m f.y4m: stopped by signal " + std::to_string(signal)
                           + " while waiting for a reader of the FIFO; nothing was rendered\n");
    EXPECT_FALSE(fs::exists(scratch.work() / "foobar.txt")) << "the module was prepared";
    EXPECT_TRUE(fs::is_fifo(scratch.work() / "f.y4m"));
}

INSTANTIATE_TEST_SUITE_P(Signals, HostY4mFifoWithoutReader, testing::Values(SIGINT, SIGTERM));

} // namespace
