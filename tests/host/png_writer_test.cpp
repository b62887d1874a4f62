// SPDX-License-Identifier: MIT
// qel-host's PNG writer: files that libpng and ffmpeg decode to the very pixels given, in
// the right orientation (also for a frame read back from GL), the same bytes for the same
// pixels, each row filter rule, and a file that only ever appears whole under its name:
// never written through a link planted there.
#include "gl/frame_targets.h"
#include "gl/pixel_readback.h"
#include "gl_test_context.h"
#include "output/png_encoder.h"
#include "output/png_output.h"
#include "png_picture.h"
#include "png_variants.h"
#include "third_party_program.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct picture_case {
    const char* name;
    int width;
    int height;
};

void PrintTo(const picture_case& c, std::ostream* out)
{
    *out << c.name;
}

// RGBA rows top to bottom: noise over a gradient, so that every filter rule has rows it
// handles badly and well, and each row differs from its mirror image.
std::vector<std::uint8_t> test_pixels(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> rgba(std::size_t(width) * std::size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            const bool noisy = (y / 3) % 2 == 1;
            p[0] = std::uint8_t(x * 255 / std::max(width - 1, 1) + (noisy ? random() % 40 : 0));
            p[1] = std::uint8_t(y * 255 / std::max(height - 1, 1));
            p[2] = std::uint8_t(noisy ? random() : (x + y) % 7 * 30);
            p[3] = std::uint8_t(random());   // dropped: the file is RGB
        }
    return rgba;
}

std::vector<std::uint8_t> flipped(const std::vector<std::uint8_t>& rgba, int width, int height)
{
    std::vector<std::uint8_t> out(rgba.size());
    const std::size_t stride = std::size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(&rgba[std::size_t(height - 1 - y) * stride], stride, &out[std::size_t(y) * stride]);
    return out;
}

// The RGB bytes a reader must find, rows top to bottom.
std::vector<std::uint8_t> rgb_of(const std::vector<std::uint8_t>& rgba)
{
    std::vector<std::uint8_t> rgb;
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        rgb.insert(rgb.end(), &rgba[i], &rgba[i + 3]);
    return rgb;
}

std::vector<std::uint8_t> rgb_of(const png_picture& picture)
{
    return rgb_of(picture.rgba);
}

std::string bytes_of(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ffmpeg's decoder, independent of libpng: the file as packed RGB rows, top to bottom.
std::vector<std::uint8_t> decode_with_ffmpeg(const fs::path& png, const fs::path& raw)
{
    third_party_options options;
    options.folder = raw.parent_path();
    options.private_folder = raw.parent_path() / "third-party";
    if (run_third_party({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", png.string(), "-f", "rawvideo", "-pix_fmt",
                         "rgb24", raw.string()},
                        options)
            .exit_code
        != 0)
        return {};
    const std::string bytes = bytes_of(raw);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

class scratch {
public:
    scratch() : path_(fs::temp_directory_path() / ("qel-png-writer-" + std::to_string(::getpid())))
    {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~scratch() { fs::remove_all(path_); }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

class PngWriterPictures : public testing::TestWithParam<picture_case> {};

TEST_P(PngWriterPictures, LibpngAndFfmpegDecodeThePixelsGivenInEitherRowOrder)
{
    const picture_case& c = GetParam();
    scratch folder;
    const auto top_down = test_pixels(c.width, c.height, 7);
    const auto expected = rgb_of(top_down);
    for (const bool bottom_up : {false, true}) {
        SCOPED_TRACE(bottom_up ? "rows given bottom-up" : "rows given top-down");
        const auto given = bottom_up ? flipped(top_down, c.width, c.height) : top_down;
        const fs::path file = folder / "picture.png";
        qel_write_png(file.string(), given.data(), c.width, c.height, bottom_up);

        const png_picture decoded = decode_png(file);
        ASSERT_EQ(decoded.error, "");
        EXPECT_EQ(decoded.width, c.width);
        EXPECT_EQ(decoded.height, c.height);
        EXPECT_TRUE(rgb_of(decoded) == expected) << "libpng reads other pixels";
        EXPECT_TRUE(decode_with_ffmpeg(file, folder / "picture.rgb") == expected)
            << "ffmpeg (from the Debian package ffmpeg) reads other pixels, or is missing";
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PngWriterPictures,
                         testing::Values(picture_case{"one_pixel", 1, 1}, picture_case{"one_row", 37, 1},
                                         picture_case{"one_column", 1, 29}, picture_case{"odd", 61, 23},
                                         picture_case{"wide", 300, 40},
                                         // Compressed a band of rows at a time: five bands here,
                                         // the last one short.
                                         picture_case{"many_bands", 400, 500}),
                         [](const testing::TestParamInfo<picture_case>& info) { return std::string(info.param.name); });

// Encodes `pixels` twice, the second time with an encoder that has seen another picture first,
// and checks that both give the same bytes, which decode to the pixels.
template <class Encoder>
void expect_same_pixels_and_bytes_twice(Encoder& first, Encoder& second, const scratch& folder)
{
    constexpr int width = 90, height = 50;
    const auto pixels = test_pixels(width, height, 11);
    const auto expected = rgb_of(flipped(pixels, width, height));
    const auto a = first.encode(pixels.data(), width, height, true);
    const std::vector<std::uint8_t> kept(a.begin(), a.end());
    // Nothing of the other picture may remain.
    const auto other = test_pixels(width * 2, height, 5);
    second.encode(other.data(), width * 2, height, false);
    const auto b = second.encode(pixels.data(), width, height, true);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), b.begin(), b.end())) << "two encodings differ";

    const fs::path file = folder / "rule.png";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(kept.data()), std::streamsize(kept.size()));
    const png_picture decoded = decode_png(file);
    ASSERT_EQ(decoded.error, "");
    EXPECT_TRUE(rgb_of(decoded) == expected);
}

// qel-host's encoder, and the other compressor and row filter rules the PNG benchmark times it
// against (bench/png_variants.h): the benchmark must time encoders that write correct files.
TEST(PngWriter, EveryCompressorAndRowFilterRuleGivesTheSamePixelsAndTheSameBytesTwice)
{
    scratch folder;
    {
        SCOPED_TRACE("qel-host's encoder");
        qel_png_encoder first;
        qel_png_encoder second;
        expect_same_pixels_and_bytes_twice(first, second, folder);
    }
    for (const auto compressor : {bench_png_compressor::igzip, bench_png_compressor::libdeflate})
    for (const auto rule : {bench_png_row_filter::none, bench_png_row_filter::sub, bench_png_row_filter::up,
                            bench_png_row_filter::sub_or_up}) {
        SCOPED_TRACE("compressor " + std::to_string(int(compressor)) + ", rule " + std::to_string(int(rule)));
        bench_png_variant_encoder first(compressor, rule);
        bench_png_variant_encoder second(compressor, rule);
        expect_same_pixels_and_bytes_twice(first, second, folder);
    }
}

// The bytes of the rule used against those of plain rows: smooth rendered pictures compress
// better filtered. A fixed picture, so that the comparison says the same on every run.
TEST(PngWriter, TheRuleUsedWritesASmoothPictureSmallerThanUnfilteredRows)
{
    constexpr int width = 256, height = 256;
    std::vector<std::uint8_t> smooth(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &smooth[(std::size_t(y) * width + std::size_t(x)) * 4];
            p[0] = std::uint8_t(x + y / 3);
            p[1] = std::uint8_t(x * y / 256);
            p[2] = std::uint8_t(128 + 100 * std::sin(x * 0.05 + y * 0.03));
        }
    qel_png_encoder used;
    bench_png_variant_encoder unfiltered(bench_png_compressor::igzip, bench_png_row_filter::none);
    const std::size_t used_bytes = used.encode(smooth.data(), width, height, true).size();
    EXPECT_LT(used_bytes, unfiltered.encode(smooth.data(), width, height, true).size());
}

// Top and bottom as GL has them: a frame cleared red above, blue below, read back the way
// render reads it, must be red at the top of the file.
TEST(PngWriter, AFrameReadBackFromGlIsWrittenTopRowFirst)
{
    REQUIRE_GL();
    constexpr int width = 24, height = 16;
    qel_frame_targets targets(width, height, 1);
    targets.draw_into(0);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, width, height / 4);   // GL's y runs upwards: the bottom quarter
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, height / 4, width, height - height / 4);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    qel_pixel_readback readback(width, height, 1);
    targets.read_from(0);
    auto frame = readback.submit(0);
    if (!frame)
        frame = readback.take();
    ASSERT_NE(frame, nullptr);

    scratch folder;
    const fs::path file = folder / "frame.png";
    qel_write_png(file.string(), frame->rgba.data(), width, height, true);
    const png_picture decoded = decode_png(file);
    ASSERT_EQ(decoded.error, "");
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* p = decoded.at(width / 2, y);
        const bool in_bottom_quarter = y >= height - height / 4;
        EXPECT_EQ(int(p[0]), in_bottom_quarter ? 0 : 255) << "row " << y;
        EXPECT_EQ(int(p[2]), in_bottom_quarter ? 255 : 0) << "row " << y;
    }
}

TEST(PngWriter, ReplacesASymbolicLinkAtItsNameAndNeverWritesThroughOneAtATemporaryName)
{
    scratch folder;
    const std::string kept = "not to be overwritten\n";
    std::ofstream(folder / "target-a") << kept;
    std::ofstream(folder / "target-b") << kept;
    fs::create_symlink(folder / "target-a", folder / "frame.png");
    // Where a temporary was once named, as a killed run of an older qel-host left it.
    fs::create_symlink(folder / "target-b", folder / ".frame.png.tmp");
    const auto pixels = test_pixels(8, 8, 3);
    qel_write_png((folder / "frame.png").string(), pixels.data(), 8, 8, false);

    EXPECT_EQ(bytes_of(folder / "target-a"), kept);
    EXPECT_EQ(bytes_of(folder / "target-b"), kept);
    EXPECT_FALSE(fs::is_symlink(folder / "frame.png"));
    EXPECT_EQ(decode_png(folder / "frame.png").error, "");
    // The temporary the writer used is gone; the planted link is not the writer's to remove.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator((folder / "frame.png").parent_path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".frame.png.tmp", "frame.png", "target-a", "target-b"}));
}

} // namespace
