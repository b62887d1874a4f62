// SPDX-License-Identifier: MIT
// qel-host view --watch while the example quad is rebuilt under it: the builds are the example
// with one change each (tests/view/CMakeLists.txt), put over the watched file the ways a build
// puts it there. A build that cannot take over leaves the running one drawing, the picture bit
// for bit as it was, with one line on standard error and the reason in the window's title; a
// good build takes over with the flight and the inputs' values as they were.
#include "png_picture.h"
#include "private_xvfb.h"
#include "running_view.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

#define REQUIRE_XVFB() ASSERT_FALSE(private_xvfb::get().display().empty()) << private_xvfb::get().why()

class ViewReload : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::temp_directory_path() / ("qel-view-reload-" + std::to_string(getpid()) + "-" + test->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "build");
        watched_ = folder_ / "build" / "render.example.quad.so";
        fs::copy_file(QEL_QUAD_PLUGIN, watched_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // As `install` and most build tools do it: the new file written beside, then moved over.
    void move_in(const fs::path& build)
    {
        const fs::path beside = watched_.parent_path() / ".render.example.quad.so.new";
        fs::copy_file(build, beside, fs::copy_options::overwrite_existing);
        fs::rename(beside, watched_);
    }
    // As `cp` does it: the file written in place.
    void write_in_place(const fs::path& build) { fs::copy_file(build, watched_, fs::copy_options::overwrite_existing); }

    fs::path folder_;
    fs::path watched_;
};

bool is_green(const std::uint8_t* p)
{
    return p[0] == 0 && p[1] == 255 && p[2] == 0;
}

std::size_t green_pixels(const png_picture& p)
{
    std::size_t green = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            green += is_green(p.at(x, y));
    return green;
}

// Whether view's window has `text` in its title now, as xdotool finds windows by their names.
// view sets the title before it writes the line saying what a reload did.
bool title_says(const std::string& text)
{
    const std::string command = "DISPLAY=" + private_xvfb::get().display()
                                + " timeout 60 xdotool search --name '" + text + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

TEST_F(ViewReload, ABrokenBuildLeavesTheRunningOneAndAGoodOneTakesOver)
{
    REQUIRE_XVFB();
    running_view view(folder_, {"--plugin", watched_.string(), "--watch", "--size", "64x64"});
    ASSERT_TRUE(view.started()) << view.err();
    // Paused at pi (the square slides with the sine of the position), the square is in the
    // middle of the picture.
    ASSERT_TRUE(view.send({"/qel/pause", "i", "1"}));
    ASSERT_TRUE(view.send({"/qel/position", "f", "3.14159265"}));
    const fs::path first = view.screenshot();
    ASSERT_FALSE(first.empty()) << view.err();
    const png_picture before = decode_png(first);
    ASSERT_EQ(before.width, 64) << before.error;
    EXPECT_EQ(green_pixels(before), 0u) << "the example's square has no plain green pixel";
    EXPECT_GT(before.at(32, 32)[0], 100) << "no square in the middle";

    fs::create_directories(folder_ / "text");
    std::ofstream(folder_ / "text" / "not-a-library.so") << "half a build\n";
    const struct {
        const char* what;
        fs::path build;
        std::string why;
    } broken[] = {
        {"throws in prepare", QEL_QUAD_THROWING_PLUGIN, "render.example.quad.so: module 0: prepare threw an exception (std::runtime_error): a broken build"},
        {"other inputs", QEL_QUAD_MORE_INPUTS_PLUGIN,
         "the new build's module has other inputs (position:float,size:float; running: position:float)"},
        {"not a library", folder_ / "text" / "not-a-library.so", watched_.string()},
        // Tried in a process of its own, these never reach view itself.
        {"crashes in prepare", QEL_QUAD_CRASHING_PLUGIN, "the new build crashed (signal 11, SIGSEGV) in prepare"},
        {"ends the process in prepare", QEL_QUAD_EXITING_PLUGIN, "the new build ended its process"},
        {"hangs in prepare", QEL_QUAD_HANGING_PLUGIN, "the new build did not finish prepare within 10 s"},
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b.what);
        const std::size_t said_before = view.err().size();
        move_in(b.build);
        ASSERT_TRUE(view.wait_for_err("\n", said_before)) << view.err();
        const std::string said = view.err().substr(said_before);
        EXPECT_EQ(said.rfind("qel-host: reload: the running build stays: ", 0), 0u) << said;
        EXPECT_NE(said.find(b.why), std::string::npos) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "more than one line: " << said;
        EXPECT_TRUE(title_says("reload failed")) << "the title does not say it";
        const fs::path shot = view.screenshot();
        ASSERT_FALSE(shot.empty()) << view.err();
        EXPECT_EQ(compare_pictures(decode_png(shot), before).pixels, 0u) << "the running build's picture changed";
    }

    // A good build written over the file in place: the square turns green where it was.
    write_in_place(QEL_QUAD_GREEN_PLUGIN);
    ASSERT_TRUE(view.wait_for_out("reloaded: " + watched_.string() + "\n")) << view.err();
    const fs::path rebuilt = view.screenshot();
    ASSERT_FALSE(rebuilt.empty()) << view.err();
    const png_picture after = decode_png(rebuilt);
    ASSERT_EQ(after.width, 64) << after.error;
    std::size_t square_before = 0;
    std::size_t where_it_was = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::uint8_t* p = before.at(x, y);
            const bool in_square = p[0] > 8 || p[1] > 8 || p[2] > 8;
            square_before += in_square;
            where_it_was += in_square && is_green(after.at(x, y));
        }
    EXPECT_GT(square_before, 64u * 64 / 32) << "the square is too small to tell";
    EXPECT_EQ(green_pixels(after), square_before) << "the green square is not where the paused flight had it";
    EXPECT_EQ(where_it_was, square_before);
    EXPECT_FALSE(title_says("reload failed")) << "the title still says the last failure";
}

// The child's own colour, over the red tunnel.
bool greenish(const std::uint8_t* p)
{
    return p[1] > 100 && p[1] > p[0] + 40;
}

// Pixels green in one picture and not in the other.
std::size_t green_mismatch(const png_picture& a, const png_picture& b)
{
    std::size_t mismatch = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            mismatch += greenish(a.at(x, y)) != greenish(b.at(x, y));
    return mismatch;
}

// A child module given by --child PLUGIN is watched too; the new build takes over with the
// flight where it was and the values given on the command line (tex0) and by OSC
// (trans_position): the picture is then render's frame of the same values with the rebuilt
// child, its green where render has it, not where the starting trans_position would put it.
TEST_F(ViewReload, AChildModuleIsReloadedWithTheValuesKept)
{
    REQUIRE_XVFB();
    const std::uint8_t red[4] = {255, 0, 0, 255};
    ASSERT_TRUE(write_plain_png(folder_ / "red.png", 4, 4, red));
    running_view view(folder_, {"--child", watched_.string(), "--watch", "--size", "128x128", "--tex0",
                                (folder_ / "red.png").string()});
    ASSERT_TRUE(view.started()) << view.err();
    ASSERT_TRUE(view.send({"/qel/pause", "i", "1"}));
    ASSERT_TRUE(view.send({"/qel/position", "f", "2"}));
    ASSERT_TRUE(view.send({"/qel/trans_position", "f", "0.2"}));
    ASSERT_FALSE(view.screenshot().empty()) << view.err();
    move_in(QEL_QUAD_GREEN_PLUGIN);
    ASSERT_TRUE(view.wait_for_out("reloaded: ")) << view.err();
    const fs::path shot = view.screenshot();
    ASSERT_FALSE(shot.empty()) << view.err();

    const auto render = [&](const char* trans_position) {
        const fs::path out = folder_ / (std::string("render-") + trans_position);
        const std::string command = std::string(QEL_HOST_FILE) + " render --frames 1 --position 2 --size 128x128"
                                    + " --set trans_position=" + trans_position + " --tex0 '"
                                    + (folder_ / "red.png").string() + "' --child '" + QEL_QUAD_GREEN_PLUGIN
                                    + "' --out '" + out.string() + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return decode_png(out / "frame-0000.png");
    };
    const png_picture kept = render("0.2");
    const png_picture lost = render("0.1");
    const png_picture window = decode_png(shot);
    ASSERT_EQ(window.width, 128) << window.error;
    ASSERT_EQ(kept.width, 128) << kept.error;
    ASSERT_EQ(lost.width, 128) << lost.error;
    const std::size_t apart = green_mismatch(kept, lost);
    ASSERT_GT(apart, 4u) << "the child's two places cannot be told apart";
    EXPECT_LT(green_mismatch(window, kept), apart / 4) << "the rebuilt child is not where render draws it";
    // Different Mesa surfaces: a few values may differ by a little.
    std::size_t far_off = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            for (int c = 0; c < 3; ++c)
                far_off += std::abs(int(window.at(x, y)[c]) - int(kept.at(x, y)[c])) > 48;
    EXPECT_LT(double(far_off) / (128.0 * 128 * 3), 0.02) << "the window is not render's frame with the rebuilt child";
}

} // namespace
