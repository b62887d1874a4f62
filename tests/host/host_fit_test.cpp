// SPDX-License-Identifier: MIT
// render's --fit: crop fills a frame that is not square with the middle of the picture of a
// square frame of its longer side (no black column or row), bars and stretch stay as they
// were, and a square frame is the same picture under all three.
#include "host_process.h"
#include "png_picture.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using args = std::vector<std::string>;

png_picture render_frame(const scratch_folder& scratch, const std::string& size, const args& fit)
{
    const std::string out = "f-" + size + (fit.empty() ? std::string() : "-" + fit.back());
    args a = {"render", "--frames", "1", "--position", "17.5", "--size", size, "--out", out};
    a.insert(a.end(), fit.begin(), fit.end());
    const host_run run = run_host(a, {scratch.work()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    png_picture p = decode_png(scratch.work() / out / "frame-0000.png");
    EXPECT_EQ(p.error, "");
    return p;
}

bool black(const std::uint8_t* p)
{
    return p[0] == 0 && p[1] == 0 && p[2] == 0;
}

TEST(HostFit, CropFillsTheFrameWithTheMiddleOfTheLongerSidesSquare)
{
    scratch_folder scratch;
    const png_picture square = render_frame(scratch, "1280x1280", {});
    ASSERT_FALSE(square.rgba.empty());
    const struct {
        const char* size;
        int x0, y0;   // where the frame's top left lies in the square picture
    } shapes[] = {{"1280x720", 0, 280}, {"720x1280", 280, 0}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.size);
        const png_picture cropped = render_frame(scratch, shape.size, {"--fit", "crop"});
        ASSERT_FALSE(cropped.rgba.empty());
        std::vector<bool> column_lit(std::size_t(cropped.width)), row_lit(std::size_t(cropped.height));
        std::size_t differs = 0;
        for (int y = 0; y < cropped.height; ++y)
            for (int x = 0; x < cropped.width; ++x) {
                const std::uint8_t* a = cropped.at(x, y);
                const std::uint8_t* b = square.at(x + shape.x0, y + shape.y0);
                if (!black(a))
                    column_lit[std::size_t(x)] = row_lit[std::size_t(y)] = true;
                // The rasteriser may round a little differently at another offset in the frame.
                const auto off = [](std::uint8_t u, std::uint8_t v) { return std::abs(int(u) - int(v)) > 16; };
                differs += off(a[0], b[0]) || off(a[1], b[1]) || off(a[2], b[2]);
            }
        std::size_t black_columns = 0, black_rows = 0;
        for (const bool lit : column_lit)
            black_columns += !lit;
        for (const bool lit : row_lit)
            black_rows += !lit;
        EXPECT_EQ(black_columns, 0u);
        EXPECT_EQ(black_rows, 0u);
        EXPECT_LT(differs, std::size_t(cropped.width) * std::size_t(cropped.height) / 100)
            << "the frame is not the middle of the square picture";
    }
}

// --fit crop is the default (the frei0r bridges' and the OBS source's) and --stretch the short
// form of --fit stretch, pixel for pixel; in
// a square frame the three fits are one picture.
TEST(HostFit, TheFitsKeepTodaysPicturesAndAgreeOnASquareFrame)
{
    scratch_folder scratch;
    const png_picture wide_default = render_frame(scratch, "100x64", {});
    const png_picture wide_bars = render_frame(scratch, "100x64", {"--fit", "bars"});
    const png_picture wide_stretch = render_frame(scratch, "100x64", {"--fit", "stretch"});
    const png_picture wide_short = render_frame(scratch, "100x64", {"--stretch"});
    const png_picture wide_crop = render_frame(scratch, "100x64", {"--fit", "crop"});
    EXPECT_EQ(compare_pictures(wide_default, wide_crop).pixels, 0u);
    EXPECT_EQ(compare_pictures(wide_stretch, wide_short).pixels, 0u);
    // The three differ where the frame is not square, so the comparisons above can fail.
    EXPECT_GT(compare_pictures(wide_bars, wide_stretch).pixels, 0u);
    EXPECT_GT(compare_pictures(wide_bars, wide_crop).pixels, 0u);
    EXPECT_GT(compare_pictures(wide_stretch, wide_crop).pixels, 0u);

    const png_picture square = render_frame(scratch, "64x64", {});
    for (const char* fit : {"bars", "stretch", "crop"}) {
        SCOPED_TRACE(fit);
        EXPECT_EQ(compare_pictures(square, render_frame(scratch, "64x64", {"--fit", fit})).pixels, 0u);
    }
}

TEST(HostFit, AWordThatIsNoFitOrTwoFitsAreRefused)
{
    const struct {
        args fit;
        std::string message;
    } cases[] = {
        {{"--fit", "fill"}, "--fit fill: the fit is bars (the square picture between black bars), stretch or crop"},
        {{"--fit", ""}, "--fit '': the fit is bars"},
        {{"--fit", "crop", "--stretch"}, "--stretch: the fit is already crop (--fit crop); give one fit"},
        {{"--stretch", "--fit", "bars"}, "--fit bars: the fit is already stretch (--stretch); give one fit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        scratch_folder scratch;
        args a = {"render", "--size", "8x8"};
        a.insert(a.end(), c.fit.begin(), c.fit.end());
        const host_run run = run_host(a, {scratch.work()});
        EXPECT_EQ(run.exit_code, 2) << run.err;
        EXPECT_NE(run.err.find("qel-host: " + c.message), std::string::npos) << run.err;
        EXPECT_TRUE(scratch.work_contents().empty());
    }
}

} // namespace
