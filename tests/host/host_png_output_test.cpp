// SPDX-License-Identifier: MIT
// The PNG files qel-host render writes, as files: the top of the picture at the top (for
// frames and contact sheet alike), each sheet tile the shrunk frame it shows, what ffmpeg
// decodes equal to what libpng decodes, and a symbolic link planted at a frame's name
// replaced by the frame, its target untouched.
#include "frame_name.h"
#include "host_process.h"
#include "png_picture.h"
#include "third_party_program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// The contact sheet's layout: tiles of at most 256 on a side, 4 pixels apart and from the edge.
constexpr int sheet_gap = 4;
constexpr int sheet_tile_side = 256;

std::string bytes_of(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct colour {
    int r, g, b;
};

void expect_colour(const png_picture& picture, int x, int y, colour want, const char* where)
{
    const std::uint8_t* p = picture.at(x, y);
    EXPECT_EQ(int(p[0]), want.r) << where << " at " << x << "," << y;
    EXPECT_EQ(int(p[1]), want.g) << where << " at " << x << "," << y;
    EXPECT_EQ(int(p[2]), want.b) << where << " at " << x << "," << y;
}

// The quadrant module's picture: red top left, green top right, blue bottom left, white
// bottom right; `left`, `top`, `width`, `height` give where it lies in `picture`.
void expect_quadrants(const png_picture& picture, int left, int top, int width, int height)
{
    const int x0 = left + width / 4, x1 = left + width * 3 / 4;
    const int y0 = top + height / 4, y1 = top + height * 3 / 4;
    expect_colour(picture, x0, y0, {255, 0, 0}, "top left");
    expect_colour(picture, x1, y0, {0, 255, 0}, "top right");
    expect_colour(picture, x0, y1, {0, 0, 255}, "bottom left");
    expect_colour(picture, x1, y1, {255, 255, 255}, "bottom right");
}

TEST(HostPngOutput, FramesAndSheetTilesHaveTheTopOfThePictureAtTheTop)
{
    scratch_folder scratch;
    constexpr int width = 40, height = 30;
    const host_run run = run_host({"render", "--plugin", QEL_QUADRANTS_PLUGIN, "--size", "40x30", "--frames", "2",
                                   "--child", "none", "--out", "f", "--sheet", "sheet.png"},
                                  {scratch.work()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (const char* name : {"f/frame-0000.png", "f/frame-0001.png"}) {
        SCOPED_TRACE(name);
        const png_picture frame = decode_png(scratch.work() / name);
        ASSERT_EQ(frame.error, "");
        ASSERT_EQ(frame.width, width);
        ASSERT_EQ(frame.height, height);
        expect_quadrants(frame, 0, 0, width, height);
    }
    const png_picture sheet = decode_png(scratch.work() / "sheet.png");
    ASSERT_EQ(sheet.error, "");
    // Two frames: two tiles side by side, at full size.
    ASSERT_EQ(sheet.width, sheet_gap + 2 * (width + sheet_gap));
    ASSERT_EQ(sheet.height, sheet_gap + height + sheet_gap);
    for (int tile = 0; tile < 2; ++tile) {
        SCOPED_TRACE("tile " + std::to_string(tile));
        expect_quadrants(sheet, sheet_gap + tile * (width + sheet_gap), sheet_gap, width, height);
    }
}

// Frames of 512x320 shrink by half: each tile pixel is the rounded mean of a 2x2 box.
TEST(HostPngOutput, EachSheetTileIsTheFrameItShowsShrunk)
{
    scratch_folder scratch;
    constexpr int width = 512, height = 320, frames = 3;
    const host_run run = run_host({"render", "--size", "512x320", "--frames", "3", "--position", "4:30", "--out", "f",
                                   "--sheet", "sheet.png"},
                                  {scratch.work()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const png_picture sheet = decode_png(scratch.work() / "sheet.png");
    ASSERT_EQ(sheet.error, "");
    constexpr int tile_width = sheet_tile_side, tile_height = height * sheet_tile_side / width;
    constexpr int columns = 2;   // three tiles: a 2x2 grid
    ASSERT_EQ(sheet.width, sheet_gap + columns * (tile_width + sheet_gap));
    ASSERT_EQ(sheet.height, sheet_gap + 2 * (tile_height + sheet_gap));
    for (int i = 0; i < frames; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const png_picture frame = decode_png(scratch.work() / "f" / frame_name(i));
        ASSERT_EQ(frame.error, "");
        const int left = sheet_gap + (i % columns) * (tile_width + sheet_gap);
        const int top = sheet_gap + (i / columns) * (tile_height + sheet_gap);
        std::size_t differing = 0;
        for (int y = 0; y < tile_height; ++y)
            for (int x = 0; x < tile_width; ++x)
                for (int c = 0; c < 3; ++c) {
                    const int sum = frame.at(2 * x, 2 * y)[c] + frame.at(2 * x + 1, 2 * y)[c]
                                    + frame.at(2 * x, 2 * y + 1)[c] + frame.at(2 * x + 1, 2 * y + 1)[c];
                    if (sheet.at(left + x, top + y)[c] != (sum + 2) / 4)
                        ++differing;
                }
        EXPECT_EQ(differing, 0u);
    }
}

TEST(HostPngOutput, FfmpegDecodesTheFramesToWhatLibpngDecodes)
{
    scratch_folder scratch;
    const host_run run = run_host({"render", "--size", "72x56", "--frames", "2", "--out", "f"}, {scratch.work()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const fs::path raw = scratch.path() / "frame.rgb";
    third_party_options options;
    options.folder = scratch.path();
    options.private_folder = scratch.path() / "third-party";
    ASSERT_EQ(run_third_party({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i",
                               (scratch.work() / "f/frame-0001.png").string(), "-f", "rawvideo", "-pix_fmt", "rgb24",
                               raw.string()},
                              options)
                  .exit_code,
              0)
        << "ffmpeg (the Debian package ffmpeg) could not decode the frame";
    const png_picture frame = decode_png(scratch.work() / "f/frame-0001.png");
    ASSERT_EQ(frame.error, "");
    std::string rgb;
    for (std::size_t i = 0; i < frame.rgba.size(); i += 4)
        rgb.append(reinterpret_cast<const char*>(&frame.rgba[i]), 3);
    EXPECT_TRUE(bytes_of(raw) == rgb);
}

TEST(HostPngOutput, ASymbolicLinkAtAFrameNameIsReplacedAndItsTargetLeftAlone)
{
    scratch_folder scratch;
    const std::string kept = "a file the link points to\n";
    std::ofstream(scratch.path() / "elsewhere.txt") << kept;
    fs::create_directory(scratch.work() / "f");
    fs::create_symlink(scratch.path() / "elsewhere.txt", scratch.work() / "f" / "frame-0001.png");
    const host_run run = run_host({"render", "--size", "32x32", "--frames", "3", "--out", "f"}, {scratch.work()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(bytes_of(scratch.path() / "elsewhere.txt"), kept);
    EXPECT_FALSE(fs::is_symlink(scratch.work() / "f" / "frame-0001.png"));
    EXPECT_EQ(decode_png(scratch.work() / "f" / "frame-0001.png").error, "");
}

} // namespace
