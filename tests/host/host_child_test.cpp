// SPDX-License-Identifier: MIT
// qel-host render --child PLUGIN[:MODULE]: a module of another plug-in drawn in the module's
// child space, driven as the engine drives what is connected to a render input: where it
// appears, how its calls nest inside its parent's, and that a module without a render input
// gets no child.
#include "frame_name.h"
#include "host_process.h"
#include "png_picture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

namespace fs = std::filesystem;

namespace {

// The box around the pixels that are not black: left, top, right, bottom (inclusive).
std::array<int, 4> lit_box(const png_picture& picture)
{
    std::array<int, 4> box = {picture.width, picture.height, -1, -1};
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = picture.at(x, y);
            if (p[0] + p[1] + p[2] > 0)
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
        }
    return box;
}

// The mean position of the pixels where two pictures differ.
std::array<double, 2> centre_of_difference(const png_picture& a, const png_picture& b, std::size_t& count)
{
    double sx = 0, sy = 0;
    count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (std::memcmp(a.at(x, y), b.at(x, y), 3) != 0) {
                sx += x;
                sy += y;
                ++count;
            }
    return {count ? sx / double(count) : -1, count ? sy / double(count) : -1};
}

const std::string quad_folder = fs::path(QEL_QUAD_PLUGIN).parent_path().string();

TEST(HostChild, TheQuadAsAChildSitsAtItsParentsChildOriginAndMovesWithThePosition)
{
    scratch_folder scratch;
    constexpr int side = 128, frames = 3;
    const double positions[frames] = {0.0, 0.7853981633974483, 1.5707963267948966};
    // The child by name, through the same search path as --plugin.
    const host_run run = run_host({"render", "--plugin", QEL_FLAT_PARENT_PLUGIN, "--plugin-dir", quad_folder, "--child",
                                   "render.example.quad", "--size", "128x128", "--frames", "3", "--position",
                                   "0:1.5707963267948966", "--out", "f"},
                                  {scratch.work()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (int i = 0; i < frames; ++i) {
        const png_picture picture = decode_png(scratch.work() / "f" / frame_name(i));
        ASSERT_EQ(picture.error, "");
        // The parent's child space: origin at (0.5, -0.25) of the [-1, 1] picture, scale 0.5. The
        // quad: half size 0.25, centre 0.75 sin(position) along x of the space it is drawn in.
        const double centre_x = 0.5 + 0.5 * 0.75 * std::sin(positions[i]);
        const double centre_y = -0.25;
        const double half = 0.5 * 0.25;
        const auto column = [&](double ndc) { return (ndc + 1.0) / 2.0 * side; };
        const auto row = [&](double ndc) { return (1.0 - ndc) / 2.0 * side; };
        const std::array<int, 4> box = lit_box(picture);
        EXPECT_NEAR(box[0], column(centre_x - half), 1.0) << "frame " << i;
        EXPECT_NEAR(box[2] + 1, std::min(column(centre_x + half), double(side)), 1.0) << "frame " << i;
        EXPECT_NEAR(box[1], row(centre_y + half), 1.0) << "frame " << i;
        EXPECT_NEAR(box[3] + 1, row(centre_y - half), 1.0) << "frame " << i;
    }
}

TEST(HostChild, TheChildIsCreatedPreparedAndDrawnInsideItsParentsFrame)
{
    scratch_folder scratch;
    host_run_options options(scratch.work());
    const fs::path log = scratch.path() / "calls.log";
    options.env["QEL_TEST_CALL_LOG"] = log.string();
    // MODULE given: class 0 of the recorder, which skips its second frame.
    const host_run run = run_host({"render", "--plugin", QEL_FLAT_PARENT_PLUGIN, "--child",
                                   std::string(QEL_RECORDER_PLUGIN) + ":0", "--size", "16x16", "--frames", "4",
                                   "--position", "2:5", "--out", "f"},
                                  options);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> expected = {
        "get_num_modules",
        "create_new_module 0",
        "describe",
        "create_parameters",
        "prepare, GL current",
        "parent begin_render",
        "begin_render position 2, drew",
        "end_render",
        "parent end_render",
        // The child's render output said it did not draw: no end_render for it, but its parent's.
        "parent begin_render",
        "begin_render position 3, did not draw",
        "parent end_render",
        "parent begin_render",
        "begin_render position 4, drew",
        "end_render",
        "parent end_render",
        "parent begin_render",
        "begin_render position 5, drew",
        "end_render",
        "parent end_render",
        "destroy_module 0",
        "module destructor",
        "delete parameter position",
        "delete parameter render_out",
    };
    EXPECT_EQ(log_lines(log), expected);
    EXPECT_NE(run.err.find("qel-host: note: the child " + std::string(QEL_RECORDER_PLUGIN)
                           + ": module 0 drew nothing in 1 of 4 frames"),
              std::string::npos)
        << run.err;
}

TEST(HostChild, FollowsThePositionItsParentHasWhenSetByName)
{
    scratch_folder scratch;
    host_run_options options(scratch.work());
    const fs::path log = scratch.path() / "calls.log";
    options.env["QEL_TEST_CALL_LOG"] = log.string();
    const host_run run = run_host({"render", "--plugin", QEL_FLAT_PARENT_PLUGIN, "--child", QEL_RECORDER_PLUGIN,
                                   "--set", "position=7:10", "--size", "16x16", "--frames", "4", "--out", "f"},
                                  options);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> positions;
    for (const std::string& line : log_lines(log))
        if (line.rfind("begin_render position ", 0) == 0)
            positions.push_back(line.substr(0, line.find(',')));
    EXPECT_EQ(positions, (std::vector<std::string>{"begin_render position 7", "begin_render position 8",
                                                   "begin_render position 9", "begin_render position 10"}));
}

TEST(HostChild, TheQuadAsTheTunnelsChildIsDrawnWhereTheCubeIs)
{
    scratch_folder scratch;
    // At position pi the quad's own offset, 0.75 sin(position), is nil: its centre is the
    // child origin, where the cube's is.
    const auto render = [&](const std::string& folder, const std::string& child) {
        const host_run run = run_host({"render", "--size", "256x256", "--frames", "1", "--position", "3.14159265",
                                       "--trans-position", "0.2", "--child", child, "--out", folder},
                                      {scratch.work()});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        png_picture picture = decode_png(scratch.work() / folder / frame_name(0));
        EXPECT_EQ(picture.error, "");
        return picture;
    };
    const png_picture none = render("none", "none");
    const png_picture cube = render("cube", "cube");
    const png_picture quad = render("quad", QEL_QUAD_PLUGIN);
    std::size_t cube_pixels = 0, quad_pixels = 0;
    const auto cube_centre = centre_of_difference(none, cube, cube_pixels);
    const auto quad_centre = centre_of_difference(none, quad, quad_pixels);
    ASSERT_GT(cube_pixels, 20u);
    ASSERT_GT(quad_pixels, 20u);
    EXPECT_NEAR(quad_centre[0], cube_centre[0], 3.0);
    EXPECT_NEAR(quad_centre[1], cube_centre[1], 3.0);
}

TEST(HostChild, AChildWithTextureInputsGetsTheScenesTexturesAndDraws)
{
    scratch_folder scratch;
    // The tunnel as its own child: it draws only when both its texture inputs hold a texture.
    const host_run with = run_host({"render", "--size", "64x64", "--frames", "2", "--child", "render.dorvalen.tunnel",
                                    "--out", "with"},
                                   {scratch.work()});
    ASSERT_EQ(with.exit_code, 0) << with.err;
    EXPECT_EQ(with.err, "") << "the child drew every frame";
    const host_run without = run_host({"render", "--size", "64x64", "--frames", "2", "--child", "none", "--out", "without"},
                                      {scratch.work()});
    ASSERT_EQ(without.exit_code, 0) << without.err;
    const png_picture a = decode_png(scratch.work() / "with" / frame_name(0));
    const png_picture b = decode_png(scratch.work() / "without" / frame_name(0));
    ASSERT_EQ(a.error, "");
    ASSERT_EQ(b.error, "");
    EXPECT_NE(a.rgba, b.rgba);
}

TEST(HostChild, AModuleWithoutARenderInputGetsNoChild)
{
    scratch_folder scratch;
    const auto render = [&](const std::string& folder, const std::string& child) {
        const host_run run = run_host({"render", "--plugin", QEL_QUAD_PLUGIN, "--size", "64x64", "--frames", "2",
                                       "--child", child, "--out", folder},
                                      {scratch.work()});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        return run;
    };
    render("none", "none");
    const host_run cube = render("cube", "cube");
    const host_run module = render("module", QEL_FLAT_PARENT_PLUGIN);
    EXPECT_NE(cube.err.find("has no render input, so no child was drawn (--child cube)"), std::string::npos) << cube.err;
    EXPECT_NE(module.err.find("has no render input, so no child was drawn"), std::string::npos) << module.err;
    for (int i = 0; i < 2; ++i) {
        const png_picture without = decode_png(scratch.work() / "none" / frame_name(i));
        ASSERT_EQ(without.error, "");
        for (const char* folder : {"cube", "module"}) {
            const png_picture with = decode_png(scratch.work() / folder / frame_name(i));
            EXPECT_EQ(with.rgba, without.rgba) << folder << " frame " << i;
        }
    }
}

} // namespace
