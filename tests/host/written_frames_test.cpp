// SPDX-License-Identifier: MIT
// What a stopped run says it left: frames marked as their files are written, in any order.
#include "output/files/written_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(WrittenFrames, TheSummaryNamesTheFilesWrittenAndTheFirstMissing)
{
    const struct {
        std::int64_t first, last, run_frames;
        std::vector<std::int64_t> marked;
        std::string summary;
    } cases[] = {
        {0, 9, 10, {}, "no frame file is written in out/; the first missing is frame-0000.png"},
        {0, 3, 4, {2, 0, 3, 1}, "4 frame files are written whole in out/ (frame-0000.png to frame-0003.png); none is missing"},
        {0, 9, 10, {1, 0, 3, 4}, "4 frame files are written whole in out/ (frame-0000.png to frame-0004.png, not all "
                                 "between); the first missing is frame-0002.png"},
        {5, 9, 10, {6}, "1 frame file is written whole in out/ (frame-0006.png); the first missing is frame-0005.png"},
        // A billion-frame run keeps no flag per frame: beyond the first missing, only a window.
        {0, 999999999, 1000000000, {0, 1, 2, 70000},
         "4 frame files are written whole in out/ (frame-000000000.png to frame-000070000.png, not all between); the "
         "first missing is frame-000000003.png"},
    };
    for (const auto& c : cases) {
        qel_written_frames written(c.first, c.last, c.run_frames);
        for (const std::int64_t index : c.marked)
            written.mark(index);
        EXPECT_EQ(written.count(), std::int64_t(c.marked.size()));
        EXPECT_EQ(written.summary("out"), c.summary);
    }
}

// The window moves on as the frames from the first are written: a long run written in order
// all the way is whole.
TEST(WrittenFrames, ALongRunWrittenInOrderHasNoneMissing)
{
    constexpr std::int64_t frames = 200000;
    qel_written_frames written(0, frames - 1, frames);
    for (std::int64_t i = 0; i < frames; i += 2) {
        written.mark(i + 1);
        written.mark(i);
    }
    EXPECT_EQ(written.summary("f"), "200000 frame files are written whole in f/ (frame-000000.png to "
                                    "frame-199999.png); none is missing");
}

// Once the window has gone round, a frame missing is named as missing: the flag its slot held
// for a frame a window before must not count it as written.
TEST(WrittenFrames, AFrameMissingOnceTheWindowHasGoneRoundIsNamed)
{
    const struct {
        std::int64_t frames;     // of the run, all in the range
        std::int64_t in_order;   // frames 0 .. in_order - 1 marked first, in order
        std::vector<std::int64_t> then;
        std::string summary;
    } cases[] = {
        {70000, 65536, {65537},
         "65537 frame files are written whole in out/ (frame-00000.png to frame-65537.png, not all between); the "
         "first missing is frame-65536.png"},
        {200000, 131072 + 5, {131072 + 7, 131072 + 65536 + 1},
         "131079 frame files are written whole in out/ (frame-000000.png to frame-196609.png, not all between); the "
         "first missing is frame-131077.png"},
    };
    for (const auto& c : cases) {
        qel_written_frames written(0, c.frames - 1, c.frames);
        for (std::int64_t i = 0; i < c.in_order; ++i)
            written.mark(i);
        for (const std::int64_t index : c.then)
            written.mark(index);
        EXPECT_EQ(written.summary("out"), c.summary);
    }
}
