// SPDX-License-Identifier: MIT
// qel-host render on its defaults and the frei0r source on its own draw the same pixels at the
// same size and time: the same fit of the square picture into a wide frame, the same start and
// speed, and past the tube's end the same flight. The source is loaded in this process and given
// each frame's exact time, frame N of render being at N / 30 s.
#include "frei0r_library.h"
#include "png_picture.h"
#include "rendered_frame.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr unsigned width = 320;
constexpr unsigned height = 180;
constexpr double fps = 30.0;

// Frame `frame` of `qel-host render --size 320x180 EXTRA`, as its PNG file holds it.
png_picture render_frame(const qel_scratch_dir& folder, long frame, const std::string& extra)
{
    return qel_rendered_frame(QEL_HOST_FILE, folder.path(), int(width), int(height), frame, extra);
}

// The source's frame at `seconds` on its defaults, as R, G, B, A bytes top row first (frei0r's
// RGBA8888, in memory order).
std::vector<std::uint8_t> source_frame(double seconds)
{
    static frei0r_library library(QEL_FREI0R_SOURCE);
    f0r_instance_t instance = library.construct(width, height);
    EXPECT_NE(instance, nullptr);
    if (instance == nullptr)
        return {};
    const frei0r_frame frame = frei0r_draw(library, instance, width, height, seconds);
    library.destruct(instance);
    std::vector<std::uint8_t> bytes(frame.size() * 4);
    std::memcpy(bytes.data(), frame.data(), bytes.size());
    return bytes;
}

} // namespace

TEST(Frei0rDefaults, RendersDefaultRunIsTheSourcesDefaultFlight)
{
    qel_scratch_dir folder("qel-frei0r-defaults");
    // The first frame, the middle one and the last of render's default run (positions 1 to 61
    // over 120 frames).
    for (const long frame : {0L, 60L, 119L}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const png_picture rendered = render_frame(folder, frame, "");
        ASSERT_EQ(rendered.error, "");
        ASSERT_EQ(rendered.width, int(width));
        EXPECT_TRUE(rendered.rgba == source_frame(double(frame) / fps)) << "render's frame differs from the source's";
    }
}

// 10 s of the default flight, as the README's clips run: the tube ends at 5.9 s, and each
// goes on from the start the same way.
TEST(Frei0rDefaults, PastTheTubesEndRenderAndTheSourceFlyOnAlike)
{
    qel_scratch_dir folder("qel-frei0r-defaults");
    char speed[40];
    std::snprintf(speed, sizeof speed, "%.17g", 60.0 / (119.0 / fps));
    for (const long frame : {200L, 299L}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const png_picture rendered = render_frame(folder, frame, std::string("--duration 10 --speed ") + speed);
        ASSERT_EQ(rendered.error, "");
        const std::vector<std::uint8_t> source = source_frame(double(frame) / fps);
        EXPECT_TRUE(rendered.rgba == source) << "render's frame differs from the source's";
        std::size_t lit = 0;
        for (std::size_t i = 0; i + 3 < source.size(); i += 4)
            lit += source[i] > 8 || source[i + 1] > 8 || source[i + 2] > 8;
        EXPECT_GT(lit, source.size() / 4 * 9 / 10) << "the frame is dark: the flight left the tube";
    }
}
