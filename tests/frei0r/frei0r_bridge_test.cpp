// SPDX-License-Identifier: MIT
// The frei0r bridges called as a frei0r host calls them, in this process: what they tell a
// host about themselves, their parameters, and bad input. Threads: frei0r_thread_test.cpp.
#include "frei0r_library.h"
#include "png_picture.h"
#include "process_watch.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr unsigned side = 48;

const frei0r_library& source()
{
    static frei0r_library library(QEL_FREI0R_SOURCE);
    return library;
}

const frei0r_library& filter()
{
    static frei0r_library library(QEL_FREI0R_FILTER);
    return library;
}

struct param_expectation {
    const char* name;
    int type;
};

double get_double(const frei0r_library& library, f0r_instance_t instance, int index)
{
    double value = -7.0;
    library.get_param_value(instance, &value, index);
    return value;
}

// A scratch folder removed with what is in it.
struct scratch {
    fs::path path = fs::temp_directory_path() / ("qel-frei0r-test-" + std::to_string(getpid()));
    scratch() { fs::create_directories(path); }
    ~scratch() { fs::remove_all(path); }
};

} // namespace

TEST(Frei0rBridge, TellsHostsWhatEachBridgeIs)
{
    ASSERT_TRUE(source().loaded()) << source().error();
    ASSERT_TRUE(filter().loaded()) << filter().error();
    struct expectation {
        const frei0r_library* library;
        int type;
        std::vector<param_expectation> params;
    };
    const expectation bridges[] = {
        {&source(), F0R_PLUGIN_TYPE_SOURCE,
         {{"speed", F0R_PARAM_DOUBLE}, {"start", F0R_PARAM_DOUBLE}, {"trans_position", F0R_PARAM_DOUBLE},
          {"tex0", F0R_PARAM_STRING}, {"tex1", F0R_PARAM_STRING}, {"child", F0R_PARAM_BOOL},
          {"flight", F0R_PARAM_STRING}, {"fit", F0R_PARAM_STRING}}},
        {&filter(), F0R_PLUGIN_TYPE_FILTER,
         {{"speed", F0R_PARAM_DOUBLE}, {"start", F0R_PARAM_DOUBLE}, {"trans_position", F0R_PARAM_DOUBLE},
          {"tex0", F0R_PARAM_STRING}, {"child", F0R_PARAM_BOOL}, {"flight", F0R_PARAM_STRING},
          {"fit", F0R_PARAM_STRING}}},
    };
    for (const auto& bridge : bridges) {
        f0r_plugin_info_t info{};
        bridge.library->get_plugin_info(&info);
        EXPECT_EQ(info.plugin_type, bridge.type);
        EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
        EXPECT_EQ(info.frei0r_version, FREI0R_MAJOR_VERSION);
        ASSERT_NE(info.name, nullptr);
        ASSERT_NE(info.author, nullptr);
        ASSERT_NE(info.explanation, nullptr);
        ASSERT_EQ(info.num_params, int(bridge.params.size()));
        for (int i = 0; i < info.num_params; ++i) {
            f0r_param_info_t param{};
            bridge.library->get_param_info(&param, i);
            ASSERT_NE(param.name, nullptr);
            EXPECT_STREQ(param.name, bridge.params[std::size_t(i)].name);
            EXPECT_EQ(param.type, bridge.params[std::size_t(i)].type) << param.name;
            ASSERT_NE(param.explanation, nullptr);
            EXPECT_GT(std::string(param.explanation).size(), 10u) << param.name;
        }
        // Out of range: the host's record is left alone.
        for (const int index : {-1, info.num_params, 1 << 30}) {
            f0r_param_info_t param{"untouched", 77, nullptr};
            bridge.library->get_param_info(&param, index);
            EXPECT_STREQ(param.name, "untouched");
            EXPECT_EQ(param.type, 77);
        }
    }
}

// The defaults fly as qel-host render's default run does: from position 1 at 60 units in 119/30 s
// (its 120 frames at 30 fps), the
// cube 0.1 ahead, wrapping past the tube's end, the frame filled. Each mapping is a plain
// factor (an editor's description can say nothing else): each value read back is compared
// with it, computed here.
TEST(Frei0rBridge, DefaultsAndTheMappingOfUnitValues)
{
    f0r_instance_t instance = source().construct(side, side);
    ASSERT_NE(instance, nullptr);
    const int speed = source().param_index("speed");
    const int start = source().param_index("start");
    const int trans = source().param_index("trans_position");
    const int child = source().param_index("child");
    EXPECT_DOUBLE_EQ(get_double(source(), instance, speed), 60.0 / (119.0 / 30.0) / 100.0);
    EXPECT_EQ(get_double(source(), instance, start), 0.01);
    EXPECT_EQ(get_double(source(), instance, trans), 0.05);
    EXPECT_EQ(get_double(source(), instance, child), 1.0);
    char* text = nullptr;
    source().get_param_value(instance, &text, source().param_index("tex0"));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    for (const auto& [name, word] : {std::pair{"flight", "wrap"}, std::pair{"fit", "crop"}}) {
        char* said = nullptr;
        source().get_param_value(instance, &said, source().param_index(name));
        ASSERT_NE(said, nullptr) << name;
        EXPECT_STREQ(said, word) << name;
    }

    struct set_case {
        int index;
        double value;
        double expected;   // what get gives afterwards
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const set_case cases[] = {
        {speed, 0.25, 0.25}, {speed, 7.0, 1.0},    {speed, -0.5, -0.5}, {speed, -3.0, -1.0},
        {speed, nan, -1.0},  {speed, inf, -1.0},   {speed, 0.0, 0.0},   {speed, -inf, 0.0},
        {start, 0.5, 0.5},   {start, -0.5, 0.0},   {start, 0.5, 0.5},   {start, nan, 0.5},
        {trans, 1.0, 1.0},   {trans, 1e300, 1.0},  {child, 0.49, 0.0}, {child, 0.5, 1.0},
        {child, nan, 1.0},   {child, -2.0, 0.0},
    };
    for (const auto& c : cases) {
        double value = c.value;
        source().set_param_value(instance, &value, c.index);
        EXPECT_EQ(get_double(source(), instance, c.index), c.expected) << "index " << c.index << " set " << c.value;
    }
    // Indices out of range and null values change nothing and do not crash.
    double value = 0.75;
    for (const int index : {-1, 8, 1000})
        source().set_param_value(instance, &value, index);
    source().set_param_value(instance, nullptr, speed);
    char* no_text = nullptr;
    source().set_param_value(instance, &no_text, source().param_index("tex0"));
    EXPECT_EQ(get_double(source(), instance, speed), 0.0);
    EXPECT_EQ(get_double(source(), instance, start), 0.5);
    source().get_param_value(instance, &text, source().param_index("tex0"));
    EXPECT_STREQ(text, "");
    // An update does not change the parameters.
    frei0r_draw(source(), instance, side, side, 1.0);
    EXPECT_EQ(get_double(source(), instance, start), 0.5);
    source().destruct(instance);
}

// Any frame size up to what GL draws, multiples of 8 or not. With fit bars the picture is in
// the largest centred square, black bars beside it; crop (the default) and stretch fill the
// frame, each differently; a square frame is the same under all three. Beyond what GL draws,
// no instance and a message.
TEST(Frei0rBridge, FrameSizes)
{
    const auto draw = [](unsigned width, unsigned height, const char* fit) {
        f0r_instance_t instance = source().construct(width, height);
        EXPECT_NE(instance, nullptr);
        if (instance == nullptr)
            return frei0r_frame{};
        if (fit != nullptr)
            source().set_string(instance, "fit", fit);
        const frei0r_frame frame = frei0r_draw(source(), instance, width, height, 1.0);
        source().destruct(instance);
        return frame;
    };
    const frei0r_frame square = draw(side, side, nullptr);
    for (const char* fit : {"bars", "stretch", "crop"})
        EXPECT_EQ(draw(side, side, fit), square) << fit;
    for (const auto& [width, height] : {std::pair{13u, 7u}, std::pair{24u, 40u}, std::pair{8u, 200u}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const frei0r_frame cropped = draw(width, height, nullptr);
        const frei0r_frame stretched = draw(width, height, "stretch");
        EXPECT_EQ(draw(width, height, "crop"), cropped);
        EXPECT_NE(stretched, cropped);
        for (const frei0r_frame* filled : {&cropped, &stretched})
            EXPECT_GT(lit_share(*filled), 0.9);
        const frei0r_frame frame = draw(width, height, "bars");
        const unsigned square = std::min(width, height);
        const unsigned left = (width - square) / 2, bottom = (height - square) / 2;
        frei0r_frame inside;
        for (unsigned y = 0; y < height; ++y) {
            for (unsigned x = 0; x < width; ++x) {
                // Rows top-down in memory; GL's square is placed from the bottom row.
                const unsigned gl_y = height - 1 - y;
                const std::uint32_t pixel = frame[std::size_t(y) * width + x];
                if (x >= left && x < left + square && gl_y >= bottom && gl_y < bottom + square) {
                    inside.push_back(pixel);
                } else {
                    ASSERT_EQ(pixel & 0x00ffffffu, 0u) << "bar pixel " << x << "," << y;
                }
            }
        }
        EXPECT_EQ(inside.size(), std::size_t(square) * square);
        EXPECT_GT(lit_share(inside), 0.5);
    }
    for (const auto& [width, height] : {std::pair{0u, 64u}, std::pair{64u, 0u}, std::pair{40000u, 8u},
                                        std::pair{8u, 4000000000u}}) {
        captured_stderr err;
        EXPECT_EQ(source().construct(width, height), nullptr) << width << "x" << height;
        const std::string said = err.text();
        EXPECT_NE(said.find("qel_tunnel: "), std::string::npos) << said;
        EXPECT_NE(said.find(std::to_string(width) + "x" + std::to_string(height)), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
}

// Past the tube's end the flight goes on as `flight` says, never into the black: at 10 s (the
// clips of docs/BRIDGES.md; the tube ends at 5.9 s) each end gives the frame of the position its rule
// gives, drawn standing still there, and wrap (the default) starts again from position 1.
// Inside the tube every end draws today's frame.
TEST(Frei0rBridge, FlightGoesOnPastTheTube)
{
    const auto draw = [](const frei0r_library& library, const char* flight, double speed, double start,
                         double time) {
        f0r_instance_t instance = library.construct(side, side);
        EXPECT_NE(instance, nullptr);
        if (instance == nullptr)
            return frei0r_frame{};
        if (flight != nullptr)
            library.set_string(instance, "flight", flight);
        library.set_double(instance, "speed", speed);
        library.set_double(instance, "start", start);
        const frei0r_frame in(std::size_t(side) * side, 0xff40c0e0u);
        const frei0r_frame frame = frei0r_draw(library, instance, side, side, time, &in);
        library.destruct(instance);
        return frame;
    };
    struct end_case {
        const char* flight;
        double still_at;   // the position at 10 s, as start: 1 + 15 x 10 = 151 past 89.8
    };
    const end_case ends[] = {
        {nullptr, 0.622},    // wrap: 1 + (150 mod 88.8)
        {"wrap", 0.622},
        {"bounce", 0.286},   // 1 + (2 x 88.8 - 150)
        {"stop", 0.898},
    };
    const frei0r_frame inside = draw(source(), nullptr, 0.15, 0.01, 4.0);
    for (const auto& e : ends) {
        SCOPED_TRACE(e.flight != nullptr ? e.flight : "default");
        const frei0r_frame at_10 = draw(source(), e.flight, 0.15, 0.01, 10.0);
        EXPECT_GT(lit_share(at_10), 0.9);
        EXPECT_EQ(at_10, draw(source(), nullptr, 0.0, e.still_at, 0.0));
        EXPECT_EQ(draw(source(), e.flight, 0.15, 0.01, 4.0), inside);
        EXPECT_GT(lit_share(draw(filter(), e.flight, 0.15, 0.01, 10.0)), 0.5);
    }
    // Backwards from position 30 at 15 a second: at 3 s, 45 units on, past 0.01 it has started
    // again from 30 and is at 30 - (45 - 29.99) = 14.99.
    EXPECT_EQ(draw(source(), nullptr, -0.15, 0.3, 3.0), draw(source(), nullptr, 0.0, 0.1499, 0.0));
}

// flight and fit take their words; any other is refused with one line, once, and the instance
// keeps what it had.
TEST(Frei0rBridge, FlightAndFitWords)
{
    f0r_instance_t instance = source().construct(side, side);
    ASSERT_NE(instance, nullptr);
    const auto word = [&](const char* name) {
        char* text = nullptr;
        source().get_param_value(instance, &text, source().param_index(name));
        return std::string(text != nullptr ? text : "(null)");
    };
    struct word_case {
        const char* name;
        const char* good;
        const char* bad;
        const char* said;
    };
    const std::string long_bad = "\x1b[31m" + std::string(1 << 20, 'z');
    const std::string long_said = "qel_tunnel: fit: \"\\x1b[31m" + std::string(64 - 5, 'z') + "... ("
        + std::to_string(long_bad.size()) + " bytes)\" is none of crop, bars or stretch; it stays crop";
    const word_case cases[] = {
        {"flight", "bounce", "sideways", "qel_tunnel: flight: \"sideways\" is none of wrap, bounce or stop; it stays bounce"},
        {"fit", "stretch", "Crop", "qel_tunnel: fit: \"Crop\" is none of crop, bars or stretch; it stays stretch"},
        // A value of a megabyte is echoed by its first 64 bytes, made printable.
        {"fit", "crop", long_bad.c_str(), long_said.c_str()},
    };
    for (const auto& c : cases) {
        source().set_string(instance, c.name, c.good);
        EXPECT_EQ(word(c.name), c.good);
        captured_stderr err;
        source().set_string(instance, c.name, c.bad);
        source().set_string(instance, c.name, c.bad);
        EXPECT_EQ(word(c.name), c.good);
        const std::string said = err.text();
        EXPECT_EQ(said, std::string(c.said) + "\n");
    }
    source().destruct(instance);
}

// A texture path that cannot be read: one line naming it, the built-in picture, the run goes
// on; a good path afterwards shows on the next frame, and an empty one brings the built-in back.
TEST(Frei0rBridge, TexturePathsGoodAndBad)
{
    scratch folder;
    const fs::path red = folder.path / "red.png";
    const std::uint8_t colour[4] = {255, 0, 0, 255};
    ASSERT_TRUE(write_plain_png(red, 16, 16, colour));
    const fs::path not_png = folder.path / "notes.png";
    std::ofstream(not_png) << "not a picture";
    const fs::path missing = folder.path / "missing.png";

    f0r_instance_t instance = source().construct(side, side);
    ASSERT_NE(instance, nullptr);
    // Without the cube, whose faces have colours of their own.
    source().set_double(instance, "child", 0.0);
    const frei0r_frame builtin = frei0r_draw(source(), instance, side, side, 1.0);
    for (const fs::path& bad : {missing, not_png}) {
        captured_stderr err;
        source().set_string(instance, "tex0", bad.string());
        EXPECT_EQ(frei0r_draw(source(), instance, side, side, 1.0), builtin) << bad;
        // Said once, not on every frame.
        EXPECT_EQ(frei0r_draw(source(), instance, side, side, 1.0), builtin) << bad;
        const std::string said = err.text();
        EXPECT_NE(said.find("qel_tunnel: tex0: " + bad.string()), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    {
        // A path of kilobytes is echoed by its first 256 bytes.
        const std::string long_path = (folder.path / std::string(200, 'a') / std::string(200, 'b')).string() + "/"
            + std::string(4000, 'c');
        captured_stderr err;
        source().set_string(instance, "tex0", long_path);
        EXPECT_EQ(frei0r_draw(source(), instance, side, side, 1.0), builtin);
        const std::string said = err.text();
        EXPECT_NE(said.find("qel_tunnel: tex0: " + long_path.substr(0, 256) + "... (" + std::to_string(long_path.size())
                            + " bytes)"),
                  std::string::npos)
            << said;
        EXPECT_LT(said.size(), 1024u) << said;
    }
    source().set_string(instance, "tex0", red.string());
    const frei0r_frame with_red = frei0r_draw(source(), instance, side, side, 1.0);
    EXPECT_NE(with_red, builtin);
    // A red base under the detail: no pixel has more green or blue than red.
    for (const std::uint32_t pixel : with_red) {
        const unsigned r = pixel & 0xffu, g = (pixel >> 8) & 0xffu, b = (pixel >> 16) & 0xffu;
        ASSERT_TRUE(g <= r && b <= r) << std::hex << pixel;
    }
    source().set_string(instance, "tex0", "");
    EXPECT_EQ(frei0r_draw(source(), instance, side, side, 1.0), builtin);
    source().destruct(instance);
}

// The filter: each incoming frame becomes tex1; a different frame, a different picture, and a
// pure colour in gives that colour's channel only out.
TEST(Frei0rBridge, FilterCarriesTheIncomingFrames)
{
    f0r_instance_t instance = filter().construct(side, side);
    ASSERT_NE(instance, nullptr);
    filter().set_double(instance, "child", 0.0);
    struct colour_case {
        std::uint32_t in;   // R, G, B, A in memory
        int channel;        // the only one lit out
    };
    const colour_case colours[] = {{0xff0000ffu, 0}, {0xff00ff00u, 1}, {0xffff0000u, 2}};
    std::vector<frei0r_frame> outs;
    for (const auto& c : colours) {
        const frei0r_frame in(std::size_t(side) * side, c.in);
        outs.push_back(frei0r_draw(filter(), instance, side, side, 1.0, &in));
        EXPECT_GT(lit_share(outs.back()), 0.3);
        for (const std::uint32_t pixel : outs.back()) {
            for (int channel = 0; channel < 3; ++channel) {
                if (channel != c.channel) {
                    ASSERT_EQ((pixel >> (8 * channel)) & 0xffu, 0u) << std::hex << pixel;
                }
            }
        }
    }
    EXPECT_NE(outs[0], outs[1]);
    filter().destruct(instance);
}

// The qel plug-in nowhere to be found: no instance, one line naming it, f0r_init succeeds.
TEST(Frei0rBridge, QelPluginMissing)
{
    scratch folder;
    // A copy of the bridge far from the build tree's plug-in folder, QEL_PLUGIN_PATH empty of it.
    fs::create_directories(folder.path / "frei0r-1");
    fs::create_directories(folder.path / "empty");
    const fs::path copy = folder.path / "frei0r-1" / "qel_tunnel.so";
    fs::copy_file(QEL_FREI0R_SOURCE, copy);
    setenv("QEL_PLUGIN_PATH", (folder.path / "empty").c_str(), 1);
    frei0r_library lonely(copy.string());
    unsetenv("QEL_PLUGIN_PATH");
    ASSERT_TRUE(lonely.loaded()) << lonely.error();
    EXPECT_EQ(lonely.init(), 1);
    setenv("QEL_PLUGIN_PATH", (folder.path / "empty").c_str(), 1);
    captured_stderr err;
    EXPECT_EQ(lonely.construct(side, side), nullptr);
    unsetenv("QEL_PLUGIN_PATH");
    const std::string said = err.text();
    EXPECT_NE(said.find("qel_tunnel: no instance: the qel plug-in render.dorvalen.tunnel is in none of "
                        + (folder.path / "empty").string()),
              std::string::npos)
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// The bridge installed where the qel plug-in is not beside the path the host opened: reached
// through a folder of symbolic links (the plug-in is found from the bridge's real file), and
// in one folder with the plug-in, as an out-of-tree build leaves them. QEL_PLUGIN_PATH names
// an empty folder, so only the bridge's own folders can hold the plug-in. Each layout has a
// copy of the bridge of its own: the loader would hand back the bridge already loaded for a
// link to the same file.
TEST(Frei0rBridge, FindsThePluginFromItsRealFile)
{
    scratch folder;
    const fs::path plugin = fs::canonical(fs::path(QEL_FREI0R_SOURCE).parent_path() / ".." / "plugins"
                                          / "render.dorvalen.tunnel.so");
    fs::create_directories(folder.path / "empty");
    // <tree>/frei0r-1/qel_tunnel.so and <tree>/plugins/, reached through <links>/qel_tunnel.so.
    fs::create_directories(folder.path / "tree" / "frei0r-1");
    fs::create_directories(folder.path / "tree" / "plugins");
    fs::create_directories(folder.path / "links");
    fs::copy_file(QEL_FREI0R_SOURCE, folder.path / "tree" / "frei0r-1" / "qel_tunnel.so");
    fs::create_symlink(plugin, folder.path / "tree" / "plugins" / "render.dorvalen.tunnel.so");
    fs::create_symlink("../tree/frei0r-1/qel_tunnel.so", folder.path / "links" / "qel_tunnel.so");
    // Bridge and plug-in side by side.
    fs::create_directories(folder.path / "flat");
    fs::copy_file(QEL_FREI0R_SOURCE, folder.path / "flat" / "qel_tunnel.so");
    fs::create_symlink(plugin, folder.path / "flat" / "render.dorvalen.tunnel.so");

    for (const fs::path& bridge : {folder.path / "links" / "qel_tunnel.so", folder.path / "flat" / "qel_tunnel.so"}) {
        SCOPED_TRACE(bridge.string());
        frei0r_library library(bridge.string());
        ASSERT_TRUE(library.loaded()) << library.error();
        setenv("QEL_PLUGIN_PATH", (folder.path / "empty").c_str(), 1);
        std::string said;
        f0r_instance_t instance = nullptr;
        {
            captured_stderr err;
            instance = library.construct(side, side);
            said = err.text();
        }
        unsetenv("QEL_PLUGIN_PATH");
        ASSERT_NE(instance, nullptr) << said;
        EXPECT_GT(lit_share(frei0r_draw(library, instance, side, side, 1.0)), 0.5);
        library.destruct(instance);
    }
}

namespace {

// What a forked process of this one reported through a pipe, and how it ended.
struct forked_report {
    std::string text;
    bool hung = false;
    int status = 0;
};

// Runs `body` in a forked process (a process group of its own, so that what it forks in turn
// goes with it), which writes its report to the descriptor it is given and ends with _exit.
// Waits up to `seconds`, then kills the group and says it hung.
template <typename Body>
forked_report run_forked(Body body, int seconds)
{
    forked_report report;
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return report;
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        close(pipe_ends[0]);
        body(pipe_ends[1]);
        _exit(0);
    }
    close(pipe_ends[1]);
    setpgid(child, child);
    for (int waited = 0;; ++waited) {
        if (waitpid(child, &report.status, WNOHANG) == child)
            break;
        if (waited == seconds * 20) {
            report.hung = true;
            kill(-child, SIGKILL);
            waitpid(child, &report.status, 0);
            break;
        }
        usleep(50000);
    }
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        report.text.append(buffer, std::size_t(n));
    close(pipe_ends[0]);
    return report;
}

void say_to(int fd, const std::string& text)
{
    const std::string line = text + "\n";
    if (write(fd, line.data(), line.size()) < 0)
        _exit(3);
}

std::string said_lines(const std::string& said)
{
    return std::to_string(std::count(said.begin(), said.end(), '\n'));
}

} // namespace

// The host forks after the bridge has drawn: in the child, an instance made before the fork
// and one made in the child draw the frame the parent drew (the first update of the old one
// makes its scene again there), and in a grandchild, which has no display left that was not
// already initialised before a fork, frames are black or there is no instance, each with one
// line: nothing waits for the threads that stayed behind.
TEST(Frei0rBridge, DrawsOrSaysSoAfterTheHostForks)
{
    f0r_instance_t before = source().construct(side, side);
    ASSERT_NE(before, nullptr);
    const frei0r_frame reference = frei0r_draw(source(), before, side, side, 1.0);
    ASSERT_GT(lit_share(reference), 0.5);
    const frei0r_frame black(reference.size(), 0xff000000u);

    const forked_report report = run_forked(
        [&](int out) {
            say_to(out, "old " + std::string(frei0r_draw(source(), before, side, side, 1.0) == reference ? "same" : "differs"));
            f0r_instance_t made_here = source().construct(side, side);
            say_to(out, "new " + std::string(made_here == nullptr ? "none"
                                             : frei0r_draw(source(), made_here, side, side, 1.0) == reference ? "same"
                                                                                                              : "differs"));
            // A grandchild: the instance made here and one made there.
            const forked_report grand = run_forked(
                [&](int grand_out) {
                    std::string said;
                    std::string old_frame, new_frame;
                    {
                        captured_stderr err;
                        const frei0r_frame drawn = frei0r_draw(source(), made_here, side, side, 1.0);
                        old_frame = drawn == reference ? "same" : drawn == black ? "black" : "differs";
                        f0r_instance_t newest = source().construct(side, side);
                        new_frame = newest == nullptr ? "none"
                                    : frei0r_draw(source(), newest, side, side, 1.0) == reference ? "same"
                                                                                                   : "differs";
                        said = err.text();
                    }
                    say_to(grand_out, "grandchild " + old_frame + " " + new_frame + " lines " + said_lines(said));
                },
                10);
            say_to(out, grand.hung ? "grandchild hung" : grand.text.substr(0, grand.text.find('\n')));
            source().destruct(made_here);
            source().destruct(before);
            say_to(out, "destroyed");
        },
        30);
    source().destruct(before);
    ASSERT_FALSE(report.hung) << report.text;
    EXPECT_TRUE(WIFEXITED(report.status) && WEXITSTATUS(report.status) == 0) << report.text;
    EXPECT_NE(report.text.find("old same\n"), std::string::npos) << report.text;
    EXPECT_NE(report.text.find("new same\n"), std::string::npos) << report.text;
    EXPECT_NE(report.text.find("destroyed\n"), std::string::npos) << report.text;
    // Drawing in the grandchild is possible only where it still has a display of its own (a
    // GPU's beside the software rasteriser); whatever it did not draw, it said in one line each.
    const std::string grand_line[] = {"grandchild same same lines 0", "grandchild black none lines 2",
                                      "grandchild same none lines 1", "grandchild black same lines 1"};
    EXPECT_TRUE(std::any_of(std::begin(grand_line), std::end(grand_line),
                            [&](const std::string& line) { return report.text.find(line + "\n") != std::string::npos; }))
        << report.text;
}

namespace {

// Resident bytes after the C library has given back what it can (as the figures
// were taken), and the threads of this process.
long resident_bytes_trimmed()
{
    malloc_trim(0);
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

std::string run_this_test_alone(const char* test, const fs::path& said_file, int& status)
{
    const pid_t child = fork();
    if (child == 0) {
        setenv("QEL_FREI0R_TEST_ALONE", "1", 1);
        std::FILE* out = std::freopen(said_file.c_str(), "w", stderr);
        (void)out;
        dup2(2, 1);
        execl("/proc/self/exe", "frei0r_bridge_tests", (std::string("--gtest_filter=") + test).c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    waitpid(child, &status, 0);
    std::ifstream in(said_file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

// Many instances made and destroyed: the threads and the resident memory go back to about
// what they were (each rendering thread's pool of the C library's once kept 7 to 19 MB of free
// memory resident after the thread had ended). In a fresh process of this program, whose
// memory no other test has moved.
TEST(Frei0rBridge, ManyInstancesGiveTheirMemoryBack)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's allocator keeps freed blocks in quarantine and never gives a
    // thread's memory back to the system: resident memory says nothing about the bridge there.
    GTEST_SKIP() << "resident memory is the sanitizer allocator's in this build";
#endif
    scratch folder;
    int status = 0;
    const std::string said = run_this_test_alone("Frei0rBridgeAlone.ManyInstancesMadeAndDestroyed",
                                                 folder.path / "said.txt", status);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    EXPECT_NE(said.find("[  PASSED  ] 1 test"), std::string::npos) << said;
}

// The child's half of ManyInstancesGiveTheirMemoryBack; skipped when run on its own.
TEST(Frei0rBridgeAlone, ManyInstancesMadeAndDestroyed)
{
    if (std::getenv("QEL_FREI0R_TEST_ALONE") == nullptr)
        GTEST_SKIP() << "run by ManyInstancesGiveTheirMemoryBack in a fresh process";
    constexpr int instances = 40;
    constexpr long allowed_growth = 100L << 20;
    // One instance first: the driver's own threads and state, made once a process, are there.
    f0r_instance_t first = source().construct(side, side);
    ASSERT_NE(first, nullptr);
    frei0r_draw(source(), first, side, side, 1.0);
    source().destruct(first);
    const long before = resident_bytes_trimmed();
    const std::set<pid_t> threads_before = listed_threads();

    std::vector<f0r_instance_t> all;
    for (int i = 0; i < instances; ++i) {
        all.push_back(source().construct(side, side));
        ASSERT_NE(all.back(), nullptr);
        frei0r_draw(source(), all.back(), side, side, 1.0);
    }
    const std::set<pid_t> started = threads_started_since(threads_before);
    EXPECT_GE(started.size(), std::size_t(instances));
    for (f0r_instance_t instance : all)
        source().destruct(instance);
    // Each ended thread leaves the kernel's list a moment after it was joined.
    EXPECT_EQ(threads_still_listed(started), std::set<pid_t>{}) << "threads the instances left running";
    const long after = resident_bytes_trimmed();
    EXPECT_LT(after - before, allowed_growth) << "resident " << (before >> 20) << " MiB before, " << (after >> 20)
                                              << " MiB after " << instances << " instances";
}

// No GL context to be had (no EGL driver at all): no instance, one line saying so. In a fresh
// process of this program, since EGL reads its drivers once a process.
TEST(Frei0rBridge, NoGlContext)
{
    scratch folder;
    const fs::path said_file = folder.path / "said.txt";
    const pid_t child = fork();
    if (child == 0) {
        setenv("__EGL_VENDOR_LIBRARY_FILENAMES", (folder.path / "no-such-driver.json").c_str(), 1);
        setenv("QEL_FREI0R_TEST_WITHOUT_GL", "1", 1);
        std::FILE* out = std::freopen(said_file.c_str(), "w", stderr);
        (void)out;
        dup2(2, 1);
        execl("/proc/self/exe", "frei0r_bridge_tests", "--gtest_filter=Frei0rBridgeWithoutGl.Construct",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::ifstream in(said_file);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    EXPECT_NE(said.find("qel_tunnel: no instance: no headless GL context for frames of 48x48"), std::string::npos)
        << said;
    EXPECT_NE(said.find("[  PASSED  ] 1 test"), std::string::npos) << said;
}

// The child's half of NoGlContext; skipped when run on its own.
TEST(Frei0rBridgeWithoutGl, Construct)
{
    if (std::getenv("QEL_FREI0R_TEST_WITHOUT_GL") == nullptr)
        GTEST_SKIP() << "run by NoGlContext in a process without an EGL driver";
    std::string said;
    {
        captured_stderr err;
        EXPECT_EQ(source().construct(side, side), nullptr);
        said = err.text();
    }
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    std::fputs(said.c_str(), stderr);
}
