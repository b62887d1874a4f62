// SPDX-License-Identifier: MIT
// --set on render: float, int, float3 and float4 inputs held or animated over the run, texture
// inputs given a PNG file, of the module and of its child module (child.NAME), as the module
// itself sees them frame by frame (a plug-in that writes them down).
#include "host_process.h"
#include "png_picture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>

namespace {

using vector4 = std::array<double, 4>;

std::string echo_line(double gain, long long count, const vector4& tint, const vector4& corner,
                      const std::string& pattern)
{
    char line[256];
    std::snprintf(line, sizeof line, "frame gain %g count %lld tint %g,%g,%g corner %g,%g,%g,%g pattern %s", gain,
                  count, double(float(tint[0])), double(float(tint[1])), double(float(tint[2])),
                  double(float(corner[0])), double(float(corner[1])), double(float(corner[2])),
                  double(float(corner[3])), pattern.c_str());
    return line;
}

// What the plug-in starts its vectors at.
vector4 own_tint(int, int)
{
    return {0.5, 0.5, 0.5, 0.0};
}
vector4 own_corner(int, int)
{
    return {0.0, 1.0, 2.0, 3.0};
}

double between(double from, double to, int i, int n)
{
    return from + (to - from) * double(i) / double(n - 1);
}

struct inputs_case {
    const char* name;
    std::vector<std::string> sets;   // the --set values (or other options, as they are)
    int frames;
    // The value of each input at frame i of `frames`.
    double (*gain)(int i, int frames);
    long long (*count)(int i, int frames);
    vector4 (*tint)(int i, int frames);
    vector4 (*corner)(int i, int frames);
    const char* pattern;
    // Whether the echo plug-in is the tunnel's child module (its values given as child.NAME)
    // rather than the module rendered.
    bool as_child = false;
};

void PrintTo(const inputs_case& c, std::ostream* out)
{
    *out << c.name;
}

class HostInputs : public testing::TestWithParam<inputs_case> {};

TEST_P(HostInputs, ReachTheModuleAsSetOnEveryFrame)
{
    const inputs_case& c = GetParam();
    scratch_folder scratch;
    const std::uint8_t white[4] = {255, 255, 255, 255};
    ASSERT_TRUE(write_plain_png(scratch.work() / "pattern.png", 5, 3, white));
    host_run_options options(scratch.work());
    const std::filesystem::path log = scratch.path() / "inputs.log";
    options.env["QEL_TEST_CALL_LOG"] = log.string();
    std::vector<std::string> args = {"render", c.as_child ? "--child" : "--plugin", QEL_INPUT_ECHO_PLUGIN,
                                     "--size", "8x8", "--frames", std::to_string(c.frames), "--out", "f"};
    for (const auto& set : c.sets)
        args.insert(args.end(), {"--set", set});
    const host_run run = run_host(args, options);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> expected;
    for (int i = 0; i < c.frames; ++i)
        expected.push_back(echo_line(float(c.gain(i, c.frames)), c.count(i, c.frames), c.tint(i, c.frames),
                                     c.corner(i, c.frames), c.pattern));
    EXPECT_EQ(log_lines(log), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostInputs,
    testing::Values(
        inputs_case{"module_defaults", {}, 2, [](int, int) { return 1.0; }, [](int, int) { return 0LL; }, own_tint,
                    own_corner, "none"},
        inputs_case{"held_values_and_a_texture",
                    {"gain=0.25", "count=-7", "tint=0,1,0", "corner=-1,0.5,2,1e3", "pattern=pattern.png"},
                    3,
                    [](int, int) { return 0.25; },
                    [](int, int) { return -7LL; },
                    [](int, int) { return vector4{0.0, 1.0, 0.0, 0.0}; },
                    [](int, int) { return vector4{-1.0, 0.5, 2.0, 1000.0}; },
                    "5x3"},
        inputs_case{"animated_from_first_to_last_frame",
                    {"gain=2:0", "count=-2:7", "tint=0,0,0:1,0.5,-1", "corner=0,0,0,0:4,3,2,1"},
                    5,
                    [](int i, int n) { return between(2.0, 0.0, i, n); },
                    [](int i, int n) { return std::llround(between(-2.0, 7.0, i, n)); },
                    [](int i, int n) { return vector4{between(0, 1, i, n), between(0, 0.5, i, n), between(0, -1, i, n), 0}; },
                    [](int i, int n) {
                        return vector4{between(0, 4, i, n), between(0, 3, i, n), between(0, 2, i, n), between(0, 1, i, n)};
                    },
                    "none"},
        inputs_case{"the_last_of_two_wins",
                    {"gain=3", "gain=0.5:1.5", "tint=1,1,1", "tint=0,0,1"},
                    3,
                    [](int i, int n) { return between(0.5, 1.5, i, n); },
                    [](int, int) { return 0LL; },
                    [](int, int) { return vector4{0.0, 0.0, 1.0, 0.0}; },
                    own_corner,
                    "none"},
        // The echo plug-in as the tunnel's child: child.NAME reaches it, checked by its types,
        // and leaves the tunnel's own inputs alone.
        inputs_case{"of_the_child_module",
                    {"child.gain=0.5:1.5", "child.count=4", "child.tint=1,0,0:0,0,1", "child.corner=9,8,7,6",
                     "child.pattern=pattern.png", "trans_position=0.2"},
                    3,
                    [](int i, int n) { return between(0.5, 1.5, i, n); },
                    [](int, int) { return 4LL; },
                    [](int i, int n) { return vector4{between(1, 0, i, n), 0, between(0, 1, i, n), 0}; },
                    [](int, int) { return vector4{9.0, 8.0, 7.0, 6.0}; },
                    "5x3",
                    true}),
    [](const testing::TestParamInfo<inputs_case>& info) { return std::string(info.param.name); });

// The short forms and --set are one: --set tex0=FILE is --tex0 FILE, --set trans_position=V is
// --trans-position V, --set position=FROM:TO is --position FROM:TO.
TEST(HostInputsShortForms, GiveTheSameFramesAsSet)
{
    scratch_folder scratch;
    const std::uint8_t red[4] = {255, 0, 0, 255};
    ASSERT_TRUE(write_plain_png(scratch.work() / "red.png", 4, 4, red));
    const auto frame = [&](const std::string& out, std::vector<std::string> extra) {
        std::vector<std::string> args = {"render", "--size", "48x48", "--frames", "2", "--out", out};
        args.insert(args.end(), extra.begin(), extra.end());
        const host_run run = run_host(args, {scratch.work()});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        return decode_png(scratch.work() / out / "frame-0001.png");
    };
    const png_picture short_forms =
        frame("short", {"--tex0", "red.png", "--trans-position", "0.2", "--position", "3:9"});
    const png_picture sets =
        frame("set", {"--set", "tex0=red.png", "--set", "trans_position=0.2", "--set", "position=3:9"});
    const png_picture plain = frame("plain", {"--position", "3:9"});
    ASSERT_EQ(short_forms.error, "");
    ASSERT_EQ(sets.error, "");
    EXPECT_EQ(compare_pictures(short_forms, sets).pixels, 0u);
    EXPECT_GT(compare_pictures(short_forms, plain).pixels, 0u);
}

} // namespace
