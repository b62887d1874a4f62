// SPDX-License-Identifier: MIT
// qel-host view --osc under a real client: liblo's oscsend against a view on the private Xvfb
// server. What a message changed is read back from the module itself (the input echo plug-in
// writes each frame's values down) and from the screenshots; a refused message is one line on
// standard error and leaves both as they were.
#include "png_picture.h"
#include "private_xvfb.h"
#include "running_view.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <sys/wait.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

#define REQUIRE_XVFB() ASSERT_FALSE(private_xvfb::get().display().empty()) << private_xvfb::get().why()

class ViewOsc : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::temp_directory_path() / ("qel-view-osc-" + std::to_string(getpid()) + "-" + test->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

// The last whole line of the module's log: the view goes on drawing, and the line of the frame
// being drawn may be only partly written yet.
std::string last_line(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    std::string text = read.str();
    text.erase(text.find_last_of('\n') == std::string::npos ? 0 : text.find_last_of('\n'));
    return text.substr(text.find_last_of('\n') == std::string::npos ? 0 : text.find_last_of('\n') + 1);
}

std::size_t count_lines(const std::string& text)
{
    std::size_t lines = 0;
    for (const char c : text)
        lines += c == '\n';
    return lines;
}

// Every type of input by its name, the module's and the child module's: the frame drawn for the
// screenshot after the messages has every value, as the module reads it.
TEST_F(ViewOsc, EachInputTakesItsTypeByName)
{
    REQUIRE_XVFB();
    const std::uint8_t blue[4] = {0, 0, 255, 255};
    ASSERT_TRUE(write_plain_png(folder_ / "five-by-three.png", 5, 3, blue));
    const std::string echo = QEL_INPUT_ECHO_PLUGIN;
    const std::vector<std::vector<std::string>> messages = {
        {"/gain", "f", "2.5"}, {"/count", "i", "7"}, {"/tint", "fff", "1", "2", "3"},
        {"/corner", "ffff", "4", "5", "6", "7"}, {"/pattern", "s", (folder_ / "five-by-three.png").string()},
        // The last value of a name is the one the frame gets.
        {"/gain", "f", "0.25"},
    };
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* prefix;   // of the addresses: the module's inputs or the child's
    } cases[] = {
        {"the module's inputs", {"--plugin", echo}, "/qel"},
        {"the child module's inputs", {"--child", echo, "--size", "64x64"}, "/qel/child."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path log = folder_ / (std::string(c.prefix == std::string("/qel") ? "module" : "child") + ".log");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--size", "64x64"});
        running_view view(folder_, args, {{"QEL_TEST_CALL_LOG", log.string()}});
        ASSERT_TRUE(view.started()) << view.err();
        for (std::vector<std::string> message : messages) {
            message[0] = c.prefix + message[0].substr(c.prefix == std::string("/qel") ? 0 : 1);
            ASSERT_TRUE(view.send(message));
        }
        ASSERT_FALSE(view.screenshot().empty()) << view.err();
        EXPECT_EQ(last_line(log), "frame gain 0.25 count 7 tint 1,2,3 corner 4,5,6,7 pattern 5x3");
        EXPECT_EQ(view.err(), "");
    }
}

// A message with an unknown address, the wrong types or a value beyond its range is one line
// on standard error, and the module keeps every value it had: none is applied half.
TEST_F(ViewOsc, ARefusedMessageIsOneLineAndChangesNothing)
{
    REQUIRE_XVFB();
    const fs::path log = folder_ / "echo.log";
    running_view view(folder_, {"--plugin", QEL_INPUT_ECHO_PLUGIN, "--size", "64x64"},
                      {{"QEL_TEST_CALL_LOG", log.string()}});
    ASSERT_TRUE(view.started()) << view.err();
    ASSERT_TRUE(view.send({"/qel/tint", "fff", "1", "2", "3"}));
    ASSERT_FALSE(view.screenshot().empty()) << view.err();
    const std::string before = last_line(log);
    ASSERT_EQ(before, "frame gain 1 count 0 tint 1,2,3 corner 0,1,2,3 pattern none");
    const struct {
        std::vector<std::string> message;
        std::string line;
    } refusals[] = {
        {{"/qel/loudness", "f", "1"}, "qel-host: osc: /qel/loudness ,f: no such address"},
        {{"/qel/gain", "s", "loud"}, "qel-host: osc: /qel/gain ,s: takes a float (f); ignored"},
        {{"/qel/tint", "ff", "9", "9"}, "qel-host: osc: /qel/tint ,ff: takes three floats (f f f); ignored"},
        // The third component is bad: the first two are not applied either.
        {{"/qel/tint", "fff", "9", "9", "inf"}, "qel-host: osc: /qel/tint inf: component 3 is not a finite number"},
        {{"/qel/count", "f", "2.5"}, "qel-host: osc: /qel/count 2.5: is not an int"},
        {{"/qel/count", "d", "3e9"}, "qel-host: osc: /qel/count 3e+09: is not an int"},
        {{"/qel/position", "f", "89.9"}, "qel-host: osc: /qel/position 89.9000015: is outside the flight's positions 0.01 to 89.8"},
        {{"/qel/speed", "f", "-41"}, "qel-host: osc: /qel/speed -41: is beyond the speeds -40 to 40"},
        {{"/qel/fullscreen", "i", "2"}, "qel-host: osc: /qel/fullscreen 2: is neither 1 (on) nor 0 (off)"},
        {{"/qel/pattern", "s", (folder_ / "missing.png").string()},
         "qel-host: osc: /qel/pattern " + (folder_ / "missing.png").string() + ": "},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.message[0] + " " + r.message[1]);
        const std::string err_before = view.err();
        ASSERT_TRUE(view.send(r.message));
        ASSERT_FALSE(view.screenshot().empty()) << view.err();
        const std::string said = view.err().substr(err_before.size());
        EXPECT_EQ(count_lines(said), 1u) << said;
        EXPECT_EQ(said.rfind(r.line, 0), 0u) << said;
        EXPECT_EQ(last_line(log), before);
    }
}

// The tunnel's picture follows what is sent: the flight paused at a position is render's frame
// there; textures sent as files are drawn (a red base under a half-grey detail is half red);
// a refused message leaves the picture as it was, bit for bit; fullscreen fills the monitor.
TEST_F(ViewOsc, ThePictureShowsWhatWasSent)
{
    REQUIRE_XVFB();
    const std::uint8_t red[4] = {255, 0, 0, 255};
    const std::uint8_t half_grey[4] = {128, 128, 128, 255};
    ASSERT_TRUE(write_plain_png(folder_ / "red.png", 5, 3, red));
    ASSERT_TRUE(write_plain_png(folder_ / "grey.png", 4, 4, half_grey));
    running_view view(folder_, {"--size", "80x80", "--child", "none"});
    ASSERT_TRUE(view.started()) << view.err();
    ASSERT_TRUE(view.send({"/qel/pause", "i", "1"}));
    ASSERT_TRUE(view.send({"/qel/position", "f", "10"}));
    const fs::path at_ten = view.screenshot();
    ASSERT_FALSE(at_ten.empty()) << view.err();

    const std::string render = std::string(QEL_HOST_FILE) + " render --frames 1 --position 10 --size 80x80 --child none"
                               + " --out '" + (folder_ / "render").string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(render.c_str()), 0);
    const png_picture window = decode_png(at_ten);
    const png_picture alone = decode_png(folder_ / "render" / "frame-0000.png");
    ASSERT_EQ(window.width, 80) << window.error;
    ASSERT_EQ(alone.width, 80) << alone.error;
    // The window and the headless context are different Mesa surfaces: a few values may differ
    // by a little, while another position differs nearly everywhere.
    std::size_t far_off = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x)
            for (int c = 0; c < 3; ++c)
                far_off += std::abs(int(window.at(x, y)[c]) - int(alone.at(x, y)[c])) > 48;
    EXPECT_LT(double(far_off) / (80.0 * 80 * 3), 0.02) << "the window is not render's frame at position 10";

    ASSERT_TRUE(view.send({"/qel/tex0", "s", (folder_ / "red.png").string()}));
    ASSERT_TRUE(view.send({"/qel/tex1", "s", (folder_ / "grey.png").string()}));
    const fs::path textured = view.screenshot();
    ASSERT_FALSE(textured.empty()) << view.err();
    const png_picture half_red = decode_png(textured);
    ASSERT_EQ(half_red.width, 80) << half_red.error;
    std::size_t off = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x) {
            const std::uint8_t* px = half_red.at(x, y);
            off += px[0] < 126 || px[0] > 130 || px[1] > 1 || px[2] > 1;
        }
    EXPECT_LT(off, std::size_t(80 * 80 / 100)) << "the picture is not half red";

    ASSERT_TRUE(view.send({"/qel/position", "f", "200"}));
    ASSERT_TRUE(view.send({"/qel/tex0", "s", (folder_ / "nothing.png").string()}));
    ASSERT_TRUE(view.send({"/qel/nothing"}));
    const fs::path after = view.screenshot();
    ASSERT_FALSE(after.empty()) << view.err();
    EXPECT_EQ(compare_pictures(decode_png(after), half_red).pixels, 0u) << "a refused message changed the picture";
    EXPECT_EQ(count_lines(view.err()), 3u) << view.err();

    ASSERT_TRUE(view.send({"/qel/fullscreen", "i", "1"}));
    const fs::path full = view.screenshot();
    ASSERT_FALSE(full.empty()) << view.err();
    EXPECT_EQ(decode_png(full).width, 1024) << "fullscreen is the private server's screen";
}

// A port someone else holds is a failure naming it, before any window is asked for.
TEST_F(ViewOsc, APortInUseIsAFailureNamingIt)
{
    const int holder = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + QEL_HOST_FILE + " view --osc " + port
                                + " 2>'" + (folder_ / "err.txt").string() + "'";
    const int status = std::system(command.c_str());
    close(holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    std::ifstream in(folder_ / "err.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().rfind("qel-host: --osc " + port + ": cannot listen on UDP port " + port + ": ", 0), 0u)
        << text.str();
}

TEST_F(ViewOsc, HelpOscListsTheModulesAddresses)
{
    const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + QEL_HOST_FILE
                                + " view --osc 9000 --help-osc --plugin " + QEL_INPUT_ECHO_PLUGIN + " >'"
                                + (folder_ / "help.txt").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(folder_ / "help.txt");
    std::stringstream text;
    text << in.rdbuf();
    for (const char* line : {"/qel/gain f ", "/qel/count i ", "/qel/tint f f f ", "/qel/corner f f f f ",
                             "/qel/pattern s ", "/qel/speed f ", "/qel/position f ", "/qel/pause [i] ", "/qel/child i ",
                             "/qel/fullscreen i ", "/qel/screenshot "})
        EXPECT_NE(text.str().find(std::string("  ") + line), std::string::npos) << line << " missing:\n" << text.str();
}

} // namespace
