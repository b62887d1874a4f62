// SPDX-License-Identifier: MIT
// qel-host render on its defaults and the OBS source's scene on the source's default settings
// draw the same pixels at the same size and time: the same fit of the square picture into a
// wide frame, the same start and speed, and past the tube's end the same flight. The scene is
// the one the source's rendering thread draws with; frame N of the source's flight is at N / fps
// seconds from its start, kept to the range of its start setting as its end setting says.
#include "obs_scene.h"
#include "png_picture.h"
#include "rendered_frame.h"
#include "qel_obs_source_config.h"
#include "source_settings.h"

#include <gtest/gtest.h>

#include <obs-module.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int width = 320;
constexpr int height = 180;

// Frame `frame` of `qel-host render --size 320x180 EXTRA`, as its PNG file holds it.
png_picture render_frame(const qel_scratch_dir& folder, long frame, const std::string& extra)
{
    return qel_rendered_frame(QEL_HOST_FILE, folder.path(), int(width), int(height), frame, extra);
}

// The source's settings as OBS makes them for a new source, at 320x180.
qel_obs_values default_values()
{
    obs_data_t* settings = obs_data_create();
    qel_obs_set_defaults(qel_obs_this_source, settings);
    obs_data_set_int(settings, "width", width);
    obs_data_set_int(settings, "height", height);
    qel_obs_values values = qel_obs_read_settings(qel_obs_this_source, settings);
    obs_data_release(settings);
    return values;
}

} // namespace

TEST(ObsDefaults, RendersDefaultFramesAreTheSourcesOnItsDefaults)
{
    qel_scratch_dir folder("qel-obs-defaults");
    const qel_obs_values values = default_values();
    ASSERT_EQ(values.width, width);
    qel_obs_scene scene(qel_obs_this_source, QEL_TUNNEL_PLUGIN_FILE, values);
    const qel_obs_config& config = qel_obs_this_source;
    char speed[40];
    std::snprintf(speed, sizeof speed, "%.17g", values.speed);
    const struct {
        long frame;
        const char* extra;   // what render is given beyond its defaults
    } cases[] = {
        // render's default run (positions 1 to 61 over 120 frames at 30 fps)
        {0, ""},
        {60, ""},
        {119, ""},
        // 10 s at the source's speed: the tube ends at 5.9 s and both fly on alike
        {200, "--duration 10 --speed "},
        {299, "--duration 10 --speed "},
    };
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    for (const auto& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.frame));
        const png_picture rendered =
            render_frame(folder, c.frame, *c.extra != '\0' ? std::string(c.extra) + speed : std::string());
        ASSERT_EQ(rendered.error, "");
        const double seconds = double(c.frame) / double(values.fps);
        scene.draw(qel_flight_position(values.start, values.speed, seconds,
                                       qel_flight_range{config.start.low, config.start.high}, values.end),
                   values, pixels.data());
        EXPECT_TRUE(rendered.rgba == pixels) << "render's frame differs from the source's";
    }
}
