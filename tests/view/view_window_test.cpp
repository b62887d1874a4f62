// SPDX-License-Identifier: MIT
// qel-host view in a real window: a private Xvfb server for the whole program (started with
// -displayfd, so that parallel test programs never fight over a display number), the command
// run as a user runs it, its keys typed with xdotool, and its screenshots decoded and checked.
// Without Xvfb (or xdotool, for the keys) the tests fail.
#include "private_xvfb.h"

#include <png.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr char qel_host[] = QEL_HOST_FILE;
constexpr double fixed_step_seconds = 1.0 / 60.0;
// view's flight: from position 1 at render's default speed, 60 units over 119/30 s.
constexpr float view_start_position = 1.0f;
constexpr float view_start_speed = float(60.0 / (119.0 / 30.0));

struct run_result {
    int exit_code = -1;   // -1: ended by a signal
    std::string out;
    std::string err;
};

std::string quoted(const std::string& text)
{
    std::string q = "'";
    for (const char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string read_file(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs qel-host with the arguments, under `environment` ("env" arguments: -u NAME, NAME=VALUE).
run_result run_host(const std::string& environment, const std::vector<std::string>& args, const fs::path& folder)
{
    std::string command = "env " + environment + " " + quoted(qel_host);
    for (const auto& arg : args)
        command += " " + quoted(arg);
    command += " >" + quoted((folder / "out.txt").string()) + " 2>" + quoted((folder / "err.txt").string());
    const int status = std::system(command.c_str());
    run_result result;
    if (status != -1 && WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    result.out = read_file(folder / "out.txt");
    result.err = read_file(folder / "err.txt");
    return result;
}

std::string on_display()
{
    return "-u WAYLAND_DISPLAY DISPLAY=" + private_xvfb::get().display();
}

#define REQUIRE_XVFB() \
    ASSERT_FALSE(private_xvfb::get().display().empty()) << private_xvfb::get().why()

struct picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;   // rows top to bottom

    const std::uint8_t* at(int x, int y) const { return &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3]; }
};

picture decode(const fs::path& file)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    picture result;
    if (!png_image_begin_read_from_file(&image, file.c_str())) {
        ADD_FAILURE() << file << ": " << image.message;
        return result;
    }
    image.format = PNG_FORMAT_RGB;
    result.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << file << ": " << image.message;
        result.rgb.clear();
        return result;
    }
    result.width = int(image.width);
    result.height = int(image.height);
    return result;
}

class ViewWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::temp_directory_path() / ("qel-view-" + std::to_string(getpid()) + "-" + test->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

bool near_black(const std::uint8_t* p)
{
    return p[0] < 16 && p[1] < 16 && p[2] < 16;
}

// Channel values of the centred square of `view` that differ from `alone` (same side), and
// the largest difference. The window and the headless context are different Mesa surfaces,
// so a few values may differ by a little.
struct difference {
    double share = 0.0;
    int largest = 0;
};

difference compare_square(const picture& view, const picture& alone)
{
    const int side = alone.width;
    const int x0 = (view.width - side) / 2;
    const int y0 = (view.height - side) / 2;
    std::size_t differing = 0;
    difference d;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            for (int c = 0; c < 3; ++c) {
                const int delta = std::abs(int(view.at(x0 + x, y0 + y)[c]) - int(alone.at(x, y)[c]));
                differing += delta != 0;
                d.largest = std::max(d.largest, delta);
            }
    d.share = double(differing) / (double(side) * side * 3);
    return d;
}

TEST_F(ViewWindow, ScreenshotAfterThirtyFramesShowsTheTube)
{
    REQUIRE_XVFB();
    const fs::path shot = folder_ / "view.png";
    const auto run = run_host(on_display(), {"view", "--frames", "30", "--screenshot", shot.string(), "--size", "200x200"},
                              folder_);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("screenshot: " + shot.string()), std::string::npos) << run.out;
    ASSERT_TRUE(fs::exists(shot));
    for (const auto& entry : fs::directory_iterator(folder_))
        EXPECT_NE(entry.path().filename().string().rfind(".view.png.", 0), 0u)
            << "the temporary file was left behind: " << entry.path();
    const picture p = decode(shot);
    ASSERT_EQ(p.width, 200);
    ASSERT_EQ(p.height, 200);
    std::size_t black = 0;
    std::vector<bool> seen(1 << 15);
    std::size_t colours = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* px = p.at(x, y);
            black += near_black(px);
            const int key = (px[0] >> 3) << 10 | (px[1] >> 3) << 5 | (px[2] >> 3);
            colours += !seen[std::size_t(key)];
            seen[std::size_t(key)] = true;
        }
    EXPECT_LT(black, std::size_t(p.width * p.height) / 4) << "the picture is mostly black";
    EXPECT_GT(colours, 100u) << "the picture is nearly uniform";
}

TEST_F(ViewWindow, PictureIsRendersFrameInACentredSquareOnBlack)
{
    REQUIRE_XVFB();
    // The first frame is at position 1; the thirtieth after 29 fixed steps at the start speed,
    // the distance flown summed in double and the position rounded to float as it is shown.
    double flown = 0.0;
    for (int i = 0; i < 29; ++i)
        flown += double(view_start_speed) * fixed_step_seconds;
    const float position_30 = float(double(view_start_position) + flown);
    char position_text[32];
    std::snprintf(position_text, sizeof position_text, "%.9g", position_30);
    const struct {
        const char* frames;
        std::string position;
    } cases[] = {{"1", "1"}, {"30", position_text}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("frames ") + c.frames);
        const fs::path shot = folder_ / "wide.png";
        // The same name each case: -y lets the second replace the first.
        const auto view = run_host(on_display(), {"view", "--frames", c.frames, "-y", "--screenshot", shot.string(),
                                                  "--size", "320x240", "--fit", "bars"}, folder_);
        ASSERT_EQ(view.exit_code, 0) << view.err;
        const auto render = run_host("", {"render", "--frames", "1", "--position", c.position, "--size", "240x240",
                                          "--out", (folder_ / "render").string()}, folder_);
        ASSERT_EQ(render.exit_code, 0) << render.err;
        const picture wide = decode(shot);
        const picture alone = decode(folder_ / "render" / "frame-0000.png");
        ASSERT_EQ(wide.width, 320);
        ASSERT_EQ(wide.height, 240);
        ASSERT_EQ(alone.width, 240);
        // The margins beside the square are the host's clear colour.
        int margin_not_black = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 40; ++x) {
                margin_not_black += !near_black(wide.at(x, y));
                margin_not_black += !near_black(wide.at(319 - x, y));
            }
        EXPECT_EQ(margin_not_black, 0) << "something is drawn outside the centred square";
        const difference d = compare_square(wide, alone);
        EXPECT_LT(d.share, 0.02) << "the window's square is not render's frame: " << d.share * 100
                                 << "% of the values differ";
        EXPECT_LE(d.largest, 48) << "the window's square is not render's frame";
    }
}

TEST_F(ViewWindow, WithoutADisplayItFailsNamingTheVariables)
{
    const struct {
        const char* what;
        std::string environment;
    } cases[] = {
        {"neither set", "-u DISPLAY -u WAYLAND_DISPLAY"},
        {"empty", "DISPLAY= WAYLAND_DISPLAY="},
        {"DISPLAY names no server", "-u WAYLAND_DISPLAY DISPLAY=:65000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path shot = folder_ / "never.png";
        const auto run = run_host(c.environment, {"view", "--frames", "5", "--screenshot", shot.string()}, folder_);
        EXPECT_EQ(run.exit_code, 1) << "not a plain failure (a crash or success): " << run.err;
        EXPECT_EQ(run.err.rfind("qel-host: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("DISPLAY"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("WAYLAND_DISPLAY"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(shot));
    }
}

TEST_F(ViewWindow, HelpListsEveryKeyAndUsageMistakesAreRefused)
{
    const auto help = run_host("", {"view", "--help"}, folder_);
    ASSERT_EQ(help.exit_code, 0);
    for (const char* key : {"up / down", "space", "right / left", "1 / 2", "  c  ", "  r  ", "f or F11", "s or F12",
                            "Escape"})
        EXPECT_NE(help.out.find(key), std::string::npos) << "help does not list " << key;

    const struct {
        const char* what;
        std::vector<std::string> args;
    } mistakes[] = {
        {"screenshot without frames", {"view", "--screenshot", "x.png"}},
        {"zero frames", {"view", "--frames", "0"}},
        {"bad size", {"view", "--size", "0x100"}},
        {"unknown option", {"view", "--speed", "3"}},
        {"screenshot not png", {"view", "--frames", "3", "--screenshot", "x.jpg"}},
        {"position set by hand", {"view", "--set", "position=3"}},
        {"trans_position animated", {"view", "--set", "trans_position=0:1"}},
        // Known only once the module has made its parameters, still before a window opens.
        {"input the module lacks", {"view", "--set", "speed=3"}},
        {"set without a value", {"view", "--set", "speed"}},
        {"child without a plug-in name", {"view", "--child", ":1"}},
        {"child's input without a child module", {"view", "--set", "child.position=3"}},
        {"unknown fit", {"view", "--fit", "fill"}},
        {"two fits", {"view", "--fit", "crop", "--stretch"}},
        {"unknown flight", {"view", "--flight", "loop"}},
        {"monitor 0", {"view", "--monitor", "0"}},
        {"fullscreen with a value", {"view", "--fullscreen=yes"}},
        {"osc without a port", {"view", "--osc"}},
        {"osc port beyond 65535", {"view", "--osc", "65536"}},
        {"hud with a value", {"view", "--hud=yes"}},
        {"watch with a value", {"view", "--watch=1"}},
    };
    for (const auto& m : mistakes) {
        const auto run = run_host("-u DISPLAY -u WAYLAND_DISPLAY", m.args, folder_);
        EXPECT_EQ(run.exit_code, 2) << m.what << ": " << run.err;
    }
}

bool write_plain_png(const fs::path& file, int width, int height, const std::uint8_t rgba[4])
{
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), rgba, rgba + 4);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, file.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

// tex0 is the base pass, tex1 multiplied over it: a red base under a half-grey detail gives
// half red wherever the tube is, and the tube fills the square.
TEST_F(ViewWindow, TextureFilesReachTex0AndTex1)
{
    REQUIRE_XVFB();
    const std::uint8_t red[4] = {255, 0, 0, 255};
    const std::uint8_t half_grey[4] = {128, 128, 128, 255};
    ASSERT_TRUE(write_plain_png(folder_ / "red.png", 5, 3, red));
    ASSERT_TRUE(write_plain_png(folder_ / "grey.png", 4, 4, half_grey));
    const fs::path shot = folder_ / "textured.png";
    const auto run = run_host(on_display(), {"view", "--frames", "3", "--screenshot", shot.string(), "--size", "120x80",
                                             "--tex0", (folder_ / "red.png").string(), "--set",
                                             "tex1=" + (folder_ / "grey.png").string(), "--child", "none"},
                              folder_);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const picture p = decode(shot);
    ASSERT_EQ(p.width, 120);
    ASSERT_EQ(p.height, 80);
    std::size_t off = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 20; x < 100; ++x) {
            const std::uint8_t* px = p.at(x, y);
            off += px[0] < 126 || px[0] > 130 || px[1] > 1 || px[2] > 1;
        }
    EXPECT_LT(off, std::size_t(80 * 80 / 100)) << "the square is not half red";
}

// --child PLUGIN[:MODULE] as render takes it: the example quad by name through --plugin-dir,
// drawn where render draws it; an unknown plug-in is a failure naming the search path.
TEST_F(ViewWindow, AChildModuleIsDrawnAsRenderDrawsIt)
{
    REQUIRE_XVFB();
    const std::string quad_folder = fs::path(QEL_QUAD_PLUGIN).parent_path().string();
    const fs::path shot = folder_ / "child.png";
    const auto view = run_host(on_display(), {"view", "--frames", "1", "--screenshot", shot.string(), "--size", "160x160",
                                              "--plugin-dir", quad_folder, "--child", "render.example.quad:0"},
                               folder_);
    ASSERT_EQ(view.exit_code, 0) << view.err;
    const auto render = [&](const std::string& child, const std::string& out) {
        const auto run = run_host("", {"render", "--frames", "1", "--position", "1", "--size", "160x160", "--plugin-dir",
                                       quad_folder, "--child", child, "--out", (folder_ / out).string()},
                                  folder_);
        EXPECT_EQ(run.exit_code, 0) << run.err;
        return decode(folder_ / out / "frame-0000.png");
    };
    const picture with_quad = render("render.example.quad", "quad");
    const picture with_cube = render("cube", "cube");
    const picture window = decode(shot);
    ASSERT_EQ(window.width, 160);
    const difference to_quad = compare_square(window, with_quad);
    EXPECT_LT(to_quad.share, 0.02) << "the window is not render's frame with the quad: " << to_quad.share * 100
                                   << "% of the values differ";
    EXPECT_LE(to_quad.largest, 48);
    // The quad is not the cube: the child option reached the scene.
    EXPECT_GT(compare_square(window, with_cube).share, 0.02);

    const auto unknown = run_host("-u DISPLAY -u WAYLAND_DISPLAY", {"view", "--child", "sphere"}, folder_);
    EXPECT_EQ(unknown.exit_code, 1) << unknown.err;
    EXPECT_NE(unknown.err.find("no plug-in sphere in the search path"), std::string::npos) << unknown.err;
}

// SIGINT and SIGTERM end the flight between frames with a line saying so, as they end a render.
TEST_F(ViewWindow, ASignalEndsTheFlightWithAMessage)
{
    REQUIRE_XVFB();
    for (const int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal_number);
        fs::remove(folder_ / "foobar.txt");
        const fs::path err = folder_ / "signal-err.txt";
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(folder_.c_str()) != 0)
                _exit(126);
            std::FILE* out = std::freopen(err.c_str(), "w", stderr);
            (void)out;
            setenv("DISPLAY", private_xvfb::get().display().c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            execl(qel_host, qel_host, "view", "--size", "64x64", static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        // The module writes foobar.txt when it is prepared, just before the first frame; the
        // signals are caught from before the window opens.
        for (int waited = 0; waited < 3000 && !fs::exists(folder_ / "foobar.txt"); ++waited)
            usleep(10000);
        kill(pid, signal_number);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string said = read_file(err);
        EXPECT_NE(said.find("qel-host: view stopped by signal " + std::to_string(signal_number) + " after "),
                  std::string::npos)
            << said;
    }
}

// A plug-in's fault while the window is up is one line naming the call (and the signal) and
// exit code 1, never an abort, a bare signal or a silent exit status 0 (tests/host/plugins/faulty_calls.cpp, told by
// QEL_TEST_FAULT what to do).
TEST_F(ViewWindow, APluginFaultEndsTheFlightWithALineNamingTheCall)
{
    REQUIRE_XVFB();
    const std::string label = std::string(QEL_FAULTY_PLUGIN) + ": module 0";
    const std::pair<const char*, std::string> faults[] = {
        {"prepare:throw_int", label + ": prepare threw an exception (int)"},
        {"begin_render:exit0",
         "the plug-in ended the process (exit status 0) during begin_render (" + label + "); the run did not finish"},
        {"begin_render:_exit0",
         "the plug-in ended the process (exit status 0) during begin_render (" + label + "); the run did not finish"},
        {"prepare:segv", "the plug-in crashed (signal 11, SIGSEGV) during prepare (" + label + "); the run did not finish"},
    };
    for (const auto& [fault, line] : faults) {
        SCOPED_TRACE(fault);
        const run_result run = run_host(on_display() + " QEL_TEST_FAULT=" + fault,
                                        {"view", "--plugin", QEL_FAULTY_PLUGIN, "--size", "64x64", "--frames", "5"},
                                        folder_);
        EXPECT_EQ(run.exit_code, 1) << run.err;
        EXPECT_NE(run.err.find("qel-host: " + line + "\n"), std::string::npos) << run.err;
    }
}

} // namespace

namespace {

// The size of the private Xvfb server's screen, and so of its one monitor.
constexpr int screen_width = 1024;
constexpr int screen_height = 768;

// The thirtieth frame's position, as the fixed steps of --frames give it.
std::string position_after_29_steps()
{
    double flown = 0.0;
    for (int i = 0; i < 29; ++i)
        flown += double(view_start_speed) * fixed_step_seconds;
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(float(double(view_start_position) + flown)));
    return text;
}

TEST_F(ViewWindow, FullscreenFillsTheMonitorAndAMissingMonitorIsRefused)
{
    REQUIRE_XVFB();
    const struct {
        const char* what;
        std::vector<std::string> extra;
    } cases[] = {{"the primary", {}}, {"monitor 1", {"--monitor", "1"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path shot = folder_ / "full.png";
        std::vector<std::string> args = {"view", "--fullscreen", "--frames", "3", "-y", "--screenshot",
                                         shot.string(), "--size", "200x100"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto run = run_host(on_display(), args, folder_);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const picture p = decode(shot);
        EXPECT_EQ(p.width, screen_width);
        EXPECT_EQ(p.height, screen_height);
    }
    // A window on monitor 1 is the window's own size.
    const fs::path shot = folder_ / "window.png";
    const auto windowed = run_host(on_display(), {"view", "--monitor", "1", "--frames", "2", "--screenshot",
                                                  shot.string(), "--size", "200x100"},
                                   folder_);
    ASSERT_EQ(windowed.exit_code, 0) << windowed.err;
    EXPECT_EQ(decode(shot).width, 200);
    const auto missing = run_host(on_display(), {"view", "--monitor", "2", "--fullscreen", "--frames", "1"}, folder_);
    EXPECT_EQ(missing.exit_code, 2) << missing.err;
    EXPECT_NE(missing.err.find("qel-host: --monitor 2: the display (DISPLAY=" + private_xvfb::get().display()
                               + ", WAYLAND_DISPLAY=unset) has 1 monitor"),
              std::string::npos)
        << missing.err;
}

// The window's square under --fit crop is the middle of render's picture at the same position:
// the picture fills the window, no black column or row.
TEST_F(ViewWindow, FitCropFillsTheWindowAsRenderFillsTheFrame)
{
    REQUIRE_XVFB();
    const fs::path shot = folder_ / "crop.png";
    const auto view = run_host(on_display(), {"view", "--frames", "30", "--screenshot", shot.string(), "--size",
                                              "320x240", "--fit", "crop"},
                               folder_);
    ASSERT_EQ(view.exit_code, 0) << view.err;
    const auto render = run_host("", {"render", "--frames", "1", "--position", position_after_29_steps(), "--size",
                                      "320x240", "--fit", "crop", "--out", (folder_ / "render").string()},
                                 folder_);
    ASSERT_EQ(render.exit_code, 0) << render.err;
    const picture wide = decode(shot);
    const picture frame = decode(folder_ / "render" / "frame-0000.png");
    ASSERT_EQ(wide.width, 320);
    ASSERT_EQ(wide.height, 240);
    ASSERT_EQ(frame.width, 320);
    std::vector<bool> column_lit(320), row_lit(240);
    std::size_t differing = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            if (!near_black(wide.at(x, y)))
                column_lit[std::size_t(x)] = row_lit[std::size_t(y)] = true;
            for (int c = 0; c < 3; ++c)
                differing += std::abs(int(wide.at(x, y)[c]) - int(frame.at(x, y)[c])) > 48;
        }
    EXPECT_EQ(std::count(column_lit.begin(), column_lit.end(), false), 0) << "a black column";
    EXPECT_EQ(std::count(row_lit.begin(), row_lit.end(), false), 0) << "a black row";
    EXPECT_LT(double(differing) / (320.0 * 240 * 3), 0.02) << "the window is not render's cropped frame";
}

// --hud draws in the window and leaves the screenshots as they were; --hud-in-screenshots
// keeps it in them, in the top left corner and nowhere else.
TEST_F(ViewWindow, TheHudIsInScreenshotsOnlyWhenAsked)
{
    REQUIRE_XVFB();
    const struct {
        const char* option;   // none: no heads-up display
        const char* file;
    } runs[] = {{nullptr, "plain.png"}, {"--hud", "hud.png"}, {"--hud-in-screenshots", "kept.png"}};
    std::vector<picture> shots;
    for (const auto& r : runs) {
        std::vector<std::string> args = {"view", "--frames", "30", "--screenshot", (folder_ / r.file).string(),
                                         "--size", "320x240"};
        if (r.option != nullptr)
            args.push_back(r.option);
        const auto run = run_host(on_display(), args, folder_);
        ASSERT_EQ(run.exit_code, 0) << r.file << ": " << run.err;
        shots.push_back(decode(folder_ / r.file));
        ASSERT_EQ(shots.back().width, 320) << r.file;
    }
    EXPECT_EQ(shots[0].rgb, shots[1].rgb) << "--hud reached the screenshot";
    // The tunnel's lines at one font pixel a pixel: the flight's and three inputs', each under
    // 42 characters of 6 pixels, 10 pixels a line.
    std::size_t inside = 0;
    std::size_t outside = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool differs = !std::equal(shots[0].at(x, y), shots[0].at(x, y) + 3, shots[2].at(x, y));
            (x < 6 + 42 * 6 && y < 6 + 4 * 10 ? inside : outside) += differs;
        }
    EXPECT_GT(inside, 500u) << "no heads-up display in the screenshot";
    EXPECT_EQ(outside, 0u) << "the heads-up display changed the picture outside its corner";
}

// Keys sent as a user types them (xdotool through the XTEST extension, to the focused window).
class typist {
public:
    explicit typist(const std::string& display) : display_(display) {}

    bool available() const { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }

    // Waits for the view's window and gives it the keyboard focus.
    bool focus_view()
    {
        return xdotool("search --sync --name '^qel-host view' windowfocus --sync %1");
    }
    bool key(const std::string& name) { return xdotool("key " + name); }
    // Waits up to 30 s for the X server to give the view's window this size.
    bool window_becomes(int width, int height)
    {
        const std::string command = "DISPLAY=" + display_
                                    + " timeout 10 xdotool search --name '^qel-host view' getwindowgeometry %1 2>/dev/null";
        const std::string wanted = "Geometry: " + std::to_string(width) + "x" + std::to_string(height);
        for (int tries = 0; tries < 300; ++tries) {
            std::string said;
            if (std::FILE* out = ::popen(command.c_str(), "r")) {
                char buffer[256];
                while (std::fgets(buffer, sizeof buffer, out) != nullptr)
                    said += buffer;
                ::pclose(out);
            }
            if (said.find(wanted + "\n") != std::string::npos)
                return true;
            usleep(100000);
        }
        return false;
    }

private:
    bool xdotool(const std::string& arguments)
    {
        const std::string command = "DISPLAY=" + display_ + " timeout 60 xdotool " + arguments + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    std::string display_;
};

bool wait_for_file(const fs::path& file)
{
    for (int waited = 0; waited < 2000 && !fs::exists(file); ++waited)
        usleep(10000);
    return fs::exists(file);
}

// The keys of a performance: s saves the window as it is into the first free view-NNNN.png,
// f goes fullscreen (the shot is the monitor's size), F11 comes back, F12 is s again, Escape
// quits; each shot is named in a line on standard output.
TEST_F(ViewWindow, KeysSaveScreenshotsAndSwitchFullscreen)
{
    REQUIRE_XVFB();
    typist keys(private_xvfb::get().display());
    ASSERT_TRUE(keys.available()) << "xdotool is not installed (scripts/debian-packages.txt lists it)";
    // Someone else's file: the shots go around it.
    std::ofstream(folder_ / "view-0001.png") << "not ours\n";
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder_.c_str()) != 0)
            _exit(126);
        if (std::freopen("out.txt", "w", stdout) == nullptr || std::freopen("err.txt", "w", stderr) == nullptr)
            _exit(126);
        setenv("DISPLAY", private_xvfb::get().display().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        execl(qel_host, qel_host, "view", "--size", "300x200", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    const auto stop_view = [pid] {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    };
    if (!keys.focus_view()) {
        stop_view();
        FAIL() << "no view window to focus: " << read_file(folder_ / "err.txt");
    }
    const struct {
        const char* key;   // pressed first, then the shot
        const char* shot_key;
        const char* file;
        int width, height;
    } steps[] = {
        {nullptr, "s", "view-0002.png", 300, 200},
        {"f", "s", "view-0003.png", screen_width, screen_height},
        {"F11", "F12", "view-0004.png", 300, 200},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.file);
        if (step.key != nullptr) {
            EXPECT_TRUE(keys.key(step.key));
        }
        // The window has its new size before the shot is asked for.
        EXPECT_TRUE(keys.window_becomes(step.width, step.height));
        EXPECT_TRUE(keys.key(step.shot_key));
        if (!wait_for_file(folder_ / step.file)) {
            stop_view();
            FAIL() << "no " << step.file << ": " << read_file(folder_ / "err.txt");
        }
    }
    EXPECT_TRUE(keys.key("Escape"));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << read_file(folder_ / "err.txt");
    EXPECT_EQ(read_file(folder_ / "view-0001.png"), "not ours\n");
    const std::string out = read_file(folder_ / "out.txt");
    for (const auto& step : steps) {
        SCOPED_TRACE(step.file);
        const picture p = decode(folder_ / step.file);
        EXPECT_EQ(p.width, step.width);
        EXPECT_EQ(p.height, step.height);
        EXPECT_NE(out.find(std::string("screenshot: ") + step.file + " (" + std::to_string(step.width) + "x"
                           + std::to_string(step.height) + ")\n"),
                  std::string::npos)
            << out;
    }
}

} // namespace
