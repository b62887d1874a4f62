// SPDX-License-Identifier: MIT
// What a render run does to the picture and to its output folder beyond the frames
// themselves: a folder holds only the frame files of the run --frames describes (another run's
// refuse the run, or go with --clean-out), a frame that
// is not square shows the square picture between black bars (or stretched, when asked), and
// notes tell of positions outside the tube and of --fps without a video.
#include "host_process.h"
#include "png_picture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>

namespace fs = std::filesystem;

namespace {

using args = std::vector<std::string>;

std::string numbered(const char* format, int index)
{
    char name[64];
    std::snprintf(name, sizeof name, format, index);
    return name;
}

// Files found in an output folder before a run of 5 frames, and whether they stay.
struct leftover_case {
    std::string name;
    bool stays;
};

TEST(HostFrameRules, CleanOutRemovesTheFrameFilesOfRunsOfAnotherLengthAndNothingElse)
{
    scratch_folder scratch;
    // An earlier run of 12 frames fills the folder.
    ASSERT_EQ(run_host({"render", "--size", "16x16", "--frames", "12", "--out", "out"}, {scratch.work()}).exit_code, 0);
    const std::vector<leftover_case> planted = {
        {"frame-00003.png", false},     // a run of more than 10000 frames names it so
        {"frame-0004.png.bak", true},   // not a frame file's name
        {"frame-12.png", true},         // fewer than four digits: never a frame file's name
        {"frame-00x1.png", true},
        {"notes.txt", true},
        {".frame-0009.png.tmp", true},
    };
    for (const auto& c : planted)
        std::ofstream(scratch.work() / "out" / c.name) << "planted\n";
    fs::create_directory(scratch.work() / "out" / "frame-0020.png");   // a folder is never removed

    const host_run run =
        run_host({"render", "--size", "16x16", "--frames", "5", "--out", "out", "--clean-out"}, {scratch.work()});
    ASSERT_EQ(run.exit_code, 0) << run.err;

    std::vector<std::string> expected = {"foobar.txt", "out", "out/frame-0020.png"};
    for (int i = 0; i < 5; ++i)
        expected.push_back("out/" + numbered("frame-%04d.png", i));
    for (const auto& c : planted)
        if (c.stays)
            expected.push_back("out/" + c.name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(scratch.work_contents(), expected);
    // Frames 5 to 11 of the earlier run and the five-digit name: eight files.
    EXPECT_NE(run.err.find("qel-host: removed 8 frame files of another run from out/ (frame-00003.png to "
                           "frame-0011.png)\n"),
              std::string::npos)
        << run.err;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(decode_png(scratch.work() / "out" / numbered("frame-%04d.png", i)).error, "");
}

std::string bytes_of(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A finished run of 12 frames, and commands that would leave frame files of another length
// beside their own: each is refused before its first frame and the folder stays as it was.
TEST(HostFrameRules, FrameFilesOfAnotherRunRefuseARunWithoutCleanOutAndStay)
{
    scratch_folder scratch;
    ASSERT_EQ(run_host({"render", "--size", "16x16", "--frames", "12", "--out", "out"}, {scratch.work()}).exit_code, 0);
    std::ofstream(scratch.work() / "out" / "frame-00012.png") << "planted\n";   // five digits: another run
    std::map<std::string, std::string> before;
    for (const auto& entry : fs::directory_iterator(scratch.work() / "out"))
        before[entry.path().filename().string()] = bytes_of(entry.path());
    ASSERT_EQ(before.size(), 13u);
    const struct {
        args extra;
        std::string others;   // how many and the first few, as the message says
    } cases[] = {
        {{"--frames", "5"}, "8 frame files of another run (frame-00012.png, frame-0005.png, frame-0006.png, ...), "
                            "which this run of 5 frames"},
        // A typo in a piece's --frames: a piece of another run.
        {{"--frames", "4", "--range", "0:1"}, "9 frame files of another run (frame-00012.png, frame-0004.png, "
                                              "frame-0005.png, ...), which this run of 4 frames"},
        {{"--frames", "12", "--range", "3:4"}, "1 frame file of another run (frame-00012.png), which this run of 12"},
    };
    for (const auto& c : cases) {
        args a = {"render", "--size", "16x16", "--out", "out"};
        a.insert(a.end(), c.extra.begin(), c.extra.end());
        const host_run run = run_host(a, {scratch.work()});
        SCOPED_TRACE(c.others);
        EXPECT_EQ(run.exit_code, 1) << run.err;
        EXPECT_NE(run.err.find("qel-host: --out out: the folder holds " + c.others), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("give --clean-out to remove them, or another --out; nothing was rendered"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "");
        std::map<std::string, std::string> after;
        for (const auto& entry : fs::directory_iterator(scratch.work() / "out"))
            after[entry.path().filename().string()] = bytes_of(entry.path());
        EXPECT_TRUE(after == before) << "the folder changed";
    }
    const host_run unclear = run_host({"render", "--clean-out", "--y4m", "v.y4m"}, {scratch.work()});
    EXPECT_EQ(unclear.exit_code, 2);
    EXPECT_NE(unclear.err.find("qel-host: --clean-out cleans the --out folder, and no --out is given"),
              std::string::npos)
        << unclear.err;
}

TEST(HostFrameRules, RunsOfTheSameLengthShareAFolderWithoutAWord)
{
    scratch_folder scratch;
    for (int run_number = 0; run_number < 2; ++run_number) {
        const host_run run = run_host({"render", "--size", "16x16", "--frames", "3", "--out", "out"}, {scratch.work()});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.err, "");
    }
    EXPECT_EQ(scratch.work_contents(), (std::vector<std::string>{"foobar.txt", "out", "out/frame-0000.png",
                                                                 "out/frame-0001.png", "out/frame-0002.png"}));
}

bool black(const std::uint8_t* p)
{
    return p[0] == 0 && p[1] == 0 && p[2] == 0;
}

// A frame wider or taller than square: the picture of a square frame of its shorter side in
// the middle, black on both sides; --stretch fills the frame instead.
TEST(HostFrameRules, AFrameThatIsNotSquareShowsTheSquarePictureBetweenBlackBars)
{
    scratch_folder scratch;
    const args common = {"render", "--frames", "1", "--position", "17.5"};
    const auto render = [&](const std::string& size, const std::string& out, bool stretch) {
        args a = common;
        a.insert(a.end(), {"--size", size, "--out", out});
        a.push_back(stretch ? "--stretch" : "--fit=bars");
        const host_run run = run_host(a, {scratch.work()});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        png_picture p = decode_png(scratch.work() / out / "frame-0000.png");
        EXPECT_EQ(p.error, "");
        return p;
    };
    const png_picture square = render("64x64", "square", false);
    const struct {
        const char* size;
        int x0, y0;   // where the square lies
    } shapes[] = {{"100x64", 18, 0}, {"64x90", 0, 13}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.size);
        const png_picture framed = render(shape.size, std::string("framed-") + shape.size, false);
        const png_picture stretched = render(shape.size, std::string("stretched-") + shape.size, true);
        ASSERT_FALSE(framed.rgba.empty());
        ASSERT_FALSE(stretched.rgba.empty());
        std::size_t bars_not_black = 0, square_differs = 0, stretched_black = 0;
        for (int y = 0; y < framed.height; ++y)
            for (int x = 0; x < framed.width; ++x) {
                const bool inside = x >= shape.x0 && x < shape.x0 + 64 && y >= shape.y0 && y < shape.y0 + 64;
                if (!inside) {
                    bars_not_black += !black(framed.at(x, y));
                    stretched_black += black(stretched.at(x, y));
                    continue;
                }
                const std::uint8_t* a = framed.at(x, y);
                const std::uint8_t* b = square.at(x - shape.x0, y - shape.y0);
                // The rasteriser may round a little differently at another offset in the frame.
                const auto off = [](std::uint8_t u, std::uint8_t v) { return std::abs(int(u) - int(v)) > 16; };
                square_differs += off(a[0], b[0]) || off(a[1], b[1]) || off(a[2], b[2]);
            }
        EXPECT_EQ(bars_not_black, 0u);
        EXPECT_LT(square_differs, std::size_t(64 * 64 / 100)) << "the middle is not the square frame's picture";
        EXPECT_LT(stretched_black, std::size_t(64 * 4)) << "--stretch left the bars black";
    }
}

struct note_case {
    const char* name;
    args extra;
    std::string note;   // empty: standard error stays empty
};

void PrintTo(const note_case& c, std::ostream* out)
{
    *out << c.name;
}

class HostRenderNotes : public testing::TestWithParam<note_case> {};

TEST_P(HostRenderNotes, SaysOnceWhatARunWillNotShow)
{
    const note_case& c = GetParam();
    scratch_folder scratch;
    args a = {"render", "--size", "16x16", "--frames", "3", "--out", "f"};
    a.insert(a.end(), c.extra.begin(), c.extra.end());
    const host_run run = run_host(a, {scratch.work()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    if (c.note.empty()) {
        EXPECT_EQ(run.err, "");
        return;
    }
    const std::size_t at = run.err.find("qel-host: note: " + c.note);
    EXPECT_NE(at, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("qel-host: note: " + c.note, at + 1), std::string::npos) << "said more than once";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostRenderNotes,
    testing::Values(
        note_case{"inside_the_tube", args{"--position", "0.5:89.8"}, ""},
        note_case{"past_the_far_end", args{"--position", "80:100"},
                  "positions 80 to 100 go outside the tube, which is in sight for positions above 0 up to 89.8"},
        note_case{"far_away", args{"--position", "1e9"}, "position 1e+09 is outside the tube"},
        note_case{"backwards_from_zero", args{"--position", "10:0"}, "positions 0 to 10 go outside the tube"},
        note_case{"set_as_position", args{"--set", "position=95"}, "position 95 is outside the tube"},
        // The figures are the tunnel's: another module's positions are its own business.
        note_case{"another_module", args{"--plugin", QEL_INPUT_ECHO_PLUGIN, "--position", "80:100"}, ""},
        note_case{"fps_without_video", args{"--fps", "24"}, "--fps 24 has nothing to do without --video"}),
    [](const testing::TestParamInfo<note_case>& info) { return std::string(info.param.name); });

// The demo's cube is in sight without options: render's default trans_position is 0.1.
TEST(HostFrameRules, TheDefaultPutsTheCubeInSightAtTransPositionOneTenth)
{
    scratch_folder scratch;
    const auto frame = [&](const std::string& out, const args& extra) {
        args a = {"render", "--size", "64x64", "--frames", "1", "--position", "17.5", "--out", out};
        a.insert(a.end(), extra.begin(), extra.end());
        EXPECT_EQ(run_host(a, {scratch.work()}).exit_code, 0);
        return decode_png(scratch.work() / out / "frame-0000.png");
    };
    const png_picture plain = frame("plain", {});
    const png_picture near = frame("near", {"--trans-position", "0.1"});
    const png_picture far = frame("far", {"--trans-position", "0.5"});
    EXPECT_EQ(compare_pictures(plain, near).pixels, 0u);
    EXPECT_GT(compare_pictures(plain, far).pixels, 0u);
}

TEST(HostVersion, NamesTheVersionTheInterfaceAndTheGlRenderer)
{
    scratch_folder scratch;
    for (const char* option : {"--version", "-V"}) {
        const host_run run = run_host({option}, {scratch.work()});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.out.rfind(std::string("qel-host ") + QEL_VERSION + "\n", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("get_num_modules, create_new_module and\n  destroy_module"), std::string::npos)
            << run.out;
        const std::size_t renderer = run.out.find("\nGL renderer: ");
        ASSERT_NE(renderer, std::string::npos) << run.out;
        EXPECT_NE(run.out.compare(renderer + 14, 4, "none"), 0) << run.out;
        EXPECT_EQ(scratch.work_contents(), std::vector<std::string>{}) << "--version wrote a file";
    }
}

} // namespace
