// SPDX-License-Identifier: MIT
// qel-host render as a user runs it: the frames it writes, the tube in each, the child cube in
// the child space, the same bytes from the same command, the progress bar, and a stopped run.
#include "frame_name.h"
#include "host_process.h"
#include "png_picture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace {

std::string bytes_of(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

png_picture render_one(const scratch_folder& scratch, const std::string& name, const std::vector<std::string>& extra)
{
    std::vector<std::string> args = {"render", "--size", "256x256", "--frames", "1", "--out", name};
    args.insert(args.end(), extra.begin(), extra.end());
    const host_run run = run_host(args, {scratch.work()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // One file, in the singular.
    EXPECT_NE(run.out.find("frames: 1 PNG file in " + name + "/ (frame-0000.png)\n"), std::string::npos) << run.out;
    png_picture picture = decode_png(scratch.work() / name / frame_name(0));
    EXPECT_EQ(picture.error, "");
    return picture;
}

TEST(HostRender, EveryFrameIsAWholePngOfTheSizeAskedThatShowsTheTube)
{
    scratch_folder scratch;
    constexpr int frames = 6, width = 96, height = 64;
    // Stretched: the tube fills the whole frame (without, a frame not square has black bars).
    const host_run run = run_host({"render", "--size", "96x64", "--stretch", "--frames", "6", "--position", "2:40", "--out", "frames",
                                   "--sheet", "sheet.png"},
                                  {scratch.work()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "") << "quiet when standard error is not a terminal";
    EXPECT_NE(run.out.find("frames: 6 PNG files in frames/"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("contact sheet: sheet.png"), std::string::npos) << run.out;

    // Only whole files under their final names (and the tunnel's trace file).
    std::vector<std::string> expected = {"foobar.txt", "frames"};
    for (int i = 0; i < frames; ++i)
        expected.push_back("frames/" + frame_name(i));
    expected.push_back("sheet.png");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(scratch.work_contents(), expected);

    png_picture previous;
    for (int i = 0; i < frames; ++i) {
        SCOPED_TRACE(frame_name(i));
        const png_picture frame = decode_png(scratch.work() / "frames" / frame_name(i));
        ASSERT_EQ(frame.error, "");
        EXPECT_EQ(frame.width, width);
        EXPECT_EQ(frame.height, height);
        // The textured tube fills the view: many colours, hardly any of the black it is cleared to.
        EXPECT_GT(distinct_colours(frame), 500u);
        EXPECT_LT(dark_share(frame, 24), 0.05);
        if (i > 0) {
            EXPECT_GT(compare_pictures(previous, frame).pixels, std::size_t(width * height / 4))
                << "the camera did not move along the tube";
        }
        previous = frame;
    }
    const png_picture sheet = decode_png(scratch.work() / "sheet.png");
    ASSERT_EQ(sheet.error, "");
    EXPECT_GT(sheet.width, width);
    EXPECT_GT(distinct_colours(sheet), 500u);
}

// tex0 is the base pass, tex1 is multiplied over it: a plain red base under a half-grey detail
// gives half red wherever the tube is, and the tube fills the view.
TEST(HostRender, SuppliesTextureFilesToTex0AndTex1AndTheSecondMultipliesTheFirst)
{
    scratch_folder scratch;
    const std::uint8_t red[4] = {255, 0, 0, 255};
    const std::uint8_t half_grey[4] = {128, 128, 128, 255};
    ASSERT_TRUE(write_plain_png(scratch.work() / "red.png", 5, 3, red));
    ASSERT_TRUE(write_plain_png(scratch.work() / "grey.png", 4, 4, half_grey));
    const png_picture frame = render_one(
        scratch, "f", {"--tex0", "red.png", "--tex1", "grey.png", "--child", "none", "--position", "12"});
    ASSERT_EQ(frame.error, "");
    std::size_t off = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const std::uint8_t* p = frame.at(x, y);
            // 255 * 128 / 255, give or take the rounding of the blend.
            if (p[0] < 127 || p[0] > 129 || p[1] != 0 || p[2] != 0)
                ++off;
        }
    EXPECT_EQ(off, 0u);
}

// Whatever number of threads encodes them, frames finishing in any order.
TEST(HostRender, TheSameCommandWritesTheSameBytes)
{
    scratch_folder scratch;
    for (const auto& [run_name, threads] : {std::pair{"a", "1"}, std::pair{"b", "3"}}) {
        const host_run run = run_host({"render", "--size", "80x72", "--frames", "4", "--out", std::string(run_name) + "/f",
                                       "--sheet", std::string(run_name) + "/sheet.png", "--threads", threads},
                                      {scratch.work()});
        ASSERT_EQ(run.exit_code, 0) << run.err;
    }
    for (const std::string& file : {"f/" + frame_name(0), "f/" + frame_name(1), "f/" + frame_name(2),
                                   "f/" + frame_name(3), std::string("sheet.png")}) {
        const std::string a = bytes_of(scratch.work() / "a" / file);
        EXPECT_FALSE(a.empty()) << file;
        EXPECT_TRUE(a == bytes_of(scratch.work() / "b" / file)) << file << " differs between two identical runs";
    }
}

// Quiet when standard error is not a terminal: see every_frame_is_a_whole_png_of_the_size_asked_that_shows_the_tube.
TEST(HostRender, ShowsAProgressBarOnlyOnATerminal)
{
    scratch_folder scratch;
    host_run_options options(scratch.work());
    options.on_terminal = true;
    const host_run run = run_host({"render", "--size", "32x32", "--frames", "5", "--out", "f"}, options);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.err.find("\r["), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("5/5 frames"), std::string::npos) << run.err;
    // The line says how fast and how long; the run ends with a line of its own.
    EXPECT_TRUE(std::regex_search(run.err, std::regex(R"(\] [1-5]/5 frames, [0-9]+\.[0-9] fps, [0-9]+:[0-9]{2} spent, )"
                                                      R"([0-9]+:[0-9]{2} left)")))
        << run.err;
    EXPECT_TRUE(std::regex_search(run.err, std::regex(R"(\r5/5 frames in [0-9]+\.[0-9]{2} s, [0-9]+\.[0-9] fps *\r?\n$)")))
        << run.err;

    const host_run quiet = run_host({"render", "--size", "32x32", "--frames", "5", "--out", "f", "--quiet"}, options);
    ASSERT_EQ(quiet.exit_code, 0) << quiet.err;
    EXPECT_EQ(quiet.err, "") << "--quiet: no progress line and no closing line";
}

// --progress: blocks of key=value lines, the last one telling of the whole run; '-' puts them
// alone on standard output, and the report goes to standard error.
TEST(HostRender, ProgressForProgramsIsBlocksOfKeyValueLines)
{
    scratch_folder scratch;
    for (const std::string target : {"progress.txt", "-"}) {
        const host_run run =
            run_host({"render", "--size", "32x32", "--frames", "4", "--out", "f", "--progress", target}, {scratch.work()});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const std::string text = target == "-" ? run.out : bytes_of(scratch.work() / target);
        EXPECT_EQ(run.err, target == "-" ? "frames: 4 PNG files in f/ (frame-0000.png to frame-0003.png)\n" : "")
            << target;
        const std::string key_value = R"((frame|total_frames|fps|elapsed_seconds|remaining_seconds|progress)=[-a-z0-9.]+\n)";
        EXPECT_TRUE(std::regex_match(text, std::regex("(" + key_value + ")+")))
            << target << ":\n" << text;
        const std::string last = text.substr(text.rfind("frame="));
        EXPECT_TRUE(std::regex_match(last, std::regex(R"(frame=4\ntotal_frames=4\nfps=[0-9]+\.[0-9]{2}\n)"
                                                      R"(elapsed_seconds=[0-9]+\.[0-9]{2}\nremaining_seconds=0\.00\n)"
                                                      R"(progress=end\n)")))
            << target << ":\n" << text;
    }
}

// The tunnel puts its children trans_position path units ahead of the camera; at 0.5 that is the
// look-at point, in the middle of the picture. There the cube is small, and only in sight where
// the tube runs straight enough: at position 28.25 it does.
TEST(HostRender, ChildCubeShowsAtTheCentreAtTransPositionOneHalf)
{
    scratch_folder scratch;
    const std::vector<std::string> at = {"--position", "28.25", "--trans-position", "0.5"};
    auto with_none = at;
    with_none.insert(with_none.end(), {"--child", "none"});
    const png_picture cube = render_one(scratch, "cube", at);
    const png_picture none = render_one(scratch, "none", with_none);
    const picture_difference d = compare_pictures(cube, none);
    EXPECT_GE(d.pixels, 6u) << "the cube is not in sight";
    // Within a few pixels of the centre (128, 128), and nowhere else.
    EXPECT_GE(d.left, 118);
    EXPECT_LE(d.right, 138);
    EXPECT_GE(d.top, 118);
    EXPECT_LE(d.bottom, 138);
}

struct nearby_case {
    const char* position;
};

// Printed in the test's name: the position, not the bytes of its pointer.
void PrintTo(const nearby_case& c, std::ostream* out)
{
    *out << c.position;
}

class HostRenderNearCube : public testing::TestWithParam<nearby_case> {};

// Nearer, the cube is plainly seen around the middle of the picture at any position; without a
// child, trans_position changes nothing in the picture.
TEST_P(HostRenderNearCube, IsPlainlyVisibleAndTransPositionMovesOnlyTheChild)
{
    scratch_folder scratch;
    const std::string position = GetParam().position;
    const png_picture cube = render_one(scratch, "cube", {"--position", position, "--trans-position", "0.1"});
    const png_picture none = render_one(scratch, "none", {"--position", position, "--trans-position", "0.1", "--child", "none"});
    const png_picture none_far =
        render_one(scratch, "none-far", {"--position", position, "--trans-position", "0.5", "--child", "none"});
    const picture_difference d = compare_pictures(cube, none);
    EXPECT_GE(d.pixels, 256u * 256u / 400u) << "the cube covers less than a quarter per cent of the picture";
    EXPECT_GE(d.left, 48);
    EXPECT_LE(d.right, 208);
    EXPECT_GE(d.top, 48);
    EXPECT_LE(d.bottom, 208);
    EXPECT_EQ(compare_pictures(none, none_far).pixels, 0u);
}

INSTANTIATE_TEST_SUITE_P(Positions, HostRenderNearCube,
                         testing::Values(nearby_case{"3"}, nearby_case{"17.5"}, nearby_case{"44"}));

TEST(HostRender, AStoppedRunLeavesOnlyWholeFrames)
{
    scratch_folder scratch;
    const host_run_options options(scratch.work());
    const int pid = start_host({"render", "--size", "64x64", "--frames", "100000", "--out", "f"}, options);
    // With 100000 frames the names have five digits.
    const fs::path first = scratch.work() / "f" / "frame-00000.png";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(first) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(first));
    ::kill(pid, SIGTERM);
    const host_run run = wait_host(pid, options);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("stopped by signal 15"), std::string::npos) << run.err;

    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch.work() / "f")) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.rfind("frame-", 0), 0u) << "left behind: " << name;
        EXPECT_EQ(decode_png(entry.path()).error, "") << name;
        names.insert(name);
    }
    const std::size_t frames = names.size();
    ASSERT_GE(frames, 1u);
    EXPECT_LT(frames, 100000u);
    // The message names what the folder holds: frames 0 to N-1, N the first one missing.
    const auto name_of = [](std::size_t index) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05zu.png", index);
        return std::string(name);
    };
    std::set<std::string> first_frames;
    for (std::size_t i = 0; i < frames; ++i)
        first_frames.insert(name_of(i));
    EXPECT_EQ(names, first_frames) << "the frames written are not 0 to " << frames - 1;
    const std::string said = "qel-host: stopped by signal 15: " + std::to_string(frames)
                             + (frames == 1 ? " frame file is" : " frame files are") + " written whole in f/ ("
                             + name_of(0) + (frames == 1 ? "" : " to " + name_of(frames - 1))
                             + "); the first missing is " + name_of(frames) + "; no sheet or video was written\n";
    EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
}

} // namespace
