// SPDX-License-Identifier: MIT
// The frei0r bridges in the video tools people use, run as programs: ffmpeg's frei0r_src and
// frei0r filter, gst-launch-1.0 with the source element, melt rendering to a file. Their
// output is decoded and checked: the tube is there, and where the clients give the same times,
// the pixels are those of qel-host render at the same size, textures and positions.
#include "client_programs.h"
#include "png_picture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// speed 0.08 is 8 units a second, start 0.44 is position 44, trans_position 0.05 is 0.1 ahead:
// at 2 frames a second the frames are at positions 44, 48 and 52.
constexpr char flight_params[] = "0.08|0.44|0.05";
constexpr char flight_positions[] = "44:52";
constexpr int frame_count = 3;

// qel-host render's frames of the flight the clients fly here, as RGB.
rgb_frames qel_host_frames(int width, int height, const std::vector<std::string>& extra, const fs::path& folder,
                           const std::string& fit = "crop")
{
    std::vector<std::string> args = {"--position", flight_positions, "--trans-position", "0.1", "--fit", fit};
    args.insert(args.end(), extra.begin(), extra.end());
    return qel_host_rgb(width, height, frame_count, args, folder);
}

std::size_t colour_count(const std::string& rgb)
{
    std::set<std::string> colours;
    for (std::size_t p = 0; p + 2 < rgb.size(); p += 3)
        colours.insert(rgb.substr(p, 3));
    return colours.size();
}

// The tube fills most of the picture with many colours, and the frames move.
void expect_flight(const rgb_frames& frames, std::size_t at_least)
{
    ASSERT_GE(frames.size(), at_least);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_GT(lit_share(frames[i]), 0.5) << "frame " << i;
        EXPECT_GT(colour_count(frames[i]), 50u) << "frame " << i;
        if (i > 0) {
            EXPECT_NE(frames[i], frames[i - 1]) << "frames " << i - 1 << " and " << i;
        }
    }
}

std::string source_graph(int width, int height, const std::string& params)
{
    return "frei0r_src=size=" + std::to_string(width) + "x" + std::to_string(height)
           + ":framerate=2:filter_name=qel_tunnel:filter_params=" + params;
}

rgb_frames ffmpeg_source_frames(int width, int height, const std::string& params, const fs::path& folder,
                                run_result* result = nullptr)
{
    const fs::path raw = folder / "source.rgb";
    const run_result r = run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source_graph(width, height, params),
                              "-frames:v", std::to_string(frame_count), "-f", "rawvideo", "-pix_fmt", "rgb24",
                              raw.string()},
                             folder);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    if (result != nullptr)
        *result = r;
    return split_frames(read_text(raw), width, height);
}

} // namespace

// ffmpeg's frei0r_src against qel-host render: the same pixels, with the built-in textures and
// with a texture file, under each fit (the default crop, and the others named). ffmpeg pads
// each row of its frames to 64 bytes while frei0r frames have none, so under ffmpeg the width
// is a multiple of 16; other sizes are GStreamer's test below.
TEST(Frei0rClients, FfmpegSourceIsPixelIdenticalToQelHostRender)
{
    scratch folder;
    const fs::path texture = folder.path / "amber.png";
    const std::uint8_t amber[4] = {230, 150, 40, 255};
    ASSERT_TRUE(write_plain_png(texture, 8, 8, amber));
    struct size_case {
        int width;
        int height;
        bool texture_file;
        const char* fit;   // null: the default
    };
    for (const auto& c : {size_case{64, 48, false, nullptr}, size_case{48, 40, true, nullptr},
                          size_case{48, 32, false, "bars"}, size_case{32, 48, true, "stretch"}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height)
                     + (c.texture_file ? " with a texture file" : "") + (c.fit != nullptr ? c.fit : ""));
        std::string params = std::string(flight_params) + (c.texture_file || c.fit ? "|" : "")
                             + (c.texture_file ? texture.string() : "");
        if (c.fit != nullptr)
            params += std::string("||y|wrap|") + c.fit;   // tex1 built in, the cube, the default flight
        const rgb_frames bridge = ffmpeg_source_frames(c.width, c.height, params, folder.path);
        expect_flight(bridge, frame_count);
        const rgb_frames host = qel_host_frames(
            c.width, c.height, c.texture_file ? std::vector<std::string>{"--tex0", texture.string()} : std::vector<std::string>{},
            folder.path, c.fit != nullptr ? c.fit : "crop");
        ASSERT_EQ(bridge.size(), host.size());
        for (std::size_t i = 0; i < host.size(); ++i)
            EXPECT_TRUE(bridge[i] == host[i]) << "frame " << i << " differs from qel-host render's";
    }
}

// The filter on testsrc2 and on plain colours: the tube carries the input's colours (a plain
// red input gives red only), and a different input gives a different picture.
TEST(Frei0rClients, FfmpegFilterCarriesTheInput)
{
    scratch folder;
    const int side = 64;
    auto filtered = [&](const std::string& input) {
        const fs::path raw = folder.path / "filtered.rgb";
        const run_result r = run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                  input + (input.find('=') == std::string::npos ? "=" : ":") + "size=64x64:rate=2", "-vf",
                                  std::string("frei0r=filter_name=qel_tunnel_fx:filter_params=") + flight_params
                                      + "||n",   // tex0 built in, no cube
                                  "-frames:v", std::to_string(frame_count), "-f", "rawvideo", "-pix_fmt", "rgb24",
                                  raw.string()},
                                 folder.path);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return split_frames(read_text(raw), side, side);
    };
    const rgb_frames test_pattern = filtered("testsrc2");
    ASSERT_EQ(test_pattern.size(), std::size_t(frame_count));
    for (const auto& frame : test_pattern)
        EXPECT_GT(lit_share(frame), 0.3);
    EXPECT_NE(filtered("smptebars"), test_pattern);
    struct colour_case {
        const char* input;
        int channel;
    };
    for (const auto& c : {colour_case{"color=c=red", 0}, colour_case{"color=c=blue", 2}}) {
        const rgb_frames frames = filtered(c.input);
        ASSERT_EQ(frames.size(), std::size_t(frame_count)) << c.input;
        EXPECT_GT(lit_share(frames[0]), 0.3) << c.input;
        for (std::size_t p = 0; p + 2 < frames[0].size(); p += 3) {
            for (int channel = 0; channel < 3; ++channel) {
                if (channel != c.channel) {
                    ASSERT_LE(std::uint8_t(frames[0][p + std::size_t(channel)]), 2) << c.input << " pixel " << p / 3;
                }
            }
        }
    }
}

// gst-launch-1.0 with the source element and a fixed number of buffers: GStreamer's times are
// seconds, so its frames are qel-host's, at a size frei0r does not ask for (not multiples of 8).
TEST(Frei0rClients, GstreamerSourceElement)
{
    scratch folder;
    const int width = 30, height = 18;
    const fs::path raw = folder.path / "gst.rgb";
    const run_result r = run({"gst-launch-1.0", "-q", "frei0r-src-dorvalen-tunnel", "num-buffers=3", "speed=0.08",
                              "start=0.44", "trans-position=0.05", "!",
                              "video/x-raw,format=RGBA,width=30,height=18,framerate=2/1", "!", "videoconvert", "!",
                              "video/x-raw,format=RGB", "!", "filesink", "location=" + raw.string()},
                             folder.path, {}, {{QEL_FREI0R_DIR}, {"coreelements", "frei0r", "videoconvertscale"}, {}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // GStreamer pads RGB rows to 4 bytes.
    const std::string bytes = read_text(raw);
    const std::size_t stride = (std::size_t(width) * 3 + 3) / 4 * 4;
    ASSERT_EQ(bytes.size(), stride * height * frame_count);
    rgb_frames frames(frame_count);
    for (int f = 0; f < frame_count; ++f)
        for (int y = 0; y < height; ++y)
            frames[std::size_t(f)] += bytes.substr((std::size_t(f) * height + std::size_t(y)) * stride, std::size_t(width) * 3);
    expect_flight(frames, frame_count);
    const rgb_frames host = qel_host_frames(width, height, {}, folder.path);
    for (std::size_t i = 0; i < host.size(); ++i)
        EXPECT_TRUE(frames[i] == host[i]) << "frame " << i << " differs from qel-host render's";
}

// melt rendering the source into a video file, decoded again.
TEST(Frei0rClients, MeltRendersToAFile)
{
    scratch folder;
    const fs::path video = folder.path / "melt.mkv";
    const run_result r = run({"melt", "-silent", "frei0r.qel_tunnel", "out=2", "-consumer", "avformat:" + video.string(),
                              "width=64", "height=64", "frame_rate_num=2", "frame_rate_den=1", "vcodec=ffv1",
                              "an=1"},
                             folder.path, {}, {{QEL_FREI0R_DIR}, {}, {"core", "avformat", "frei0r"}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    expect_flight(decode(video, 64, 64, folder.path), frame_count);
}

// docs/BRIDGES.md's commands for 10 seconds of the source (ffmpeg's -t 10 and melt's out=299 at 30
// frames a second), at a small size: the tube ends 5.9 s in, and every frame after it still
// shows the tube (the flight wraps), none of it black.
TEST(Frei0rClients, TenSecondsNeverTurnBlack)
{
    scratch folder;
    const int side = 32;
    const fs::path ffmpeg_video = folder.path / "tunnel.mkv";
    run_result r = run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "frei0r_src=size=32x32:framerate=30:filter_name=qel_tunnel:filter_params=", "-t", "10",
                        "-c:v", "ffv1", ffmpeg_video.string()},
                       folder.path);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const fs::path melt_video = folder.path / "melt.mkv";
    r = run({"melt", "-silent", "frei0r.qel_tunnel", "out=299", "-consumer", "avformat:" + melt_video.string(),
             "width=32", "height=32", "frame_rate_num=30", "frame_rate_den=1", "vcodec=ffv1", "an=1"},
            folder.path, {}, {{QEL_FREI0R_DIR}, {}, {"core", "avformat", "frei0r"}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const fs::path& video : {ffmpeg_video, melt_video}) {
        SCOPED_TRACE(video.filename().string());
        const rgb_frames frames = decode(video, side, side, folder.path);
        ASSERT_EQ(frames.size(), 300u);
        for (std::size_t i = 0; i < frames.size(); ++i)
            ASSERT_GT(lit_share(frames[i]), 0.9) << "frame " << i << " at " << double(i) / 30.0 << " s";
        // Past the end (frame 177 is at 5.9 s) it flies again: the frames still move.
        EXPECT_NE(frames[200], frames[201]);
        EXPECT_NE(frames[290], frames[299]);
    }
}

// A texture file that cannot be read, through ffmpeg: one line naming it, and the video is
// written with the built-in picture, the frames those of no file at all.
TEST(Frei0rClients, FfmpegGoesOnWithABadTextureFile)
{
    scratch folder;
    const fs::path missing = folder.path / "missing.png";
    run_result said;
    const rgb_frames bad = ffmpeg_source_frames(48, 48, std::string(flight_params) + "|" + missing.string(),
                                                folder.path, &said);
    EXPECT_NE(said.err.find("qel_tunnel: tex0: " + missing.string()), std::string::npos) << said.err;
    EXPECT_EQ(ffmpeg_source_frames(48, 48, flight_params, folder.path), bad);
    expect_flight(bad, frame_count);
}

// FREI0R_PATH a folder of symbolic links to the bridges, as packagers and users make: the
// bridge finds the qel plug-in from where it really is, not beside the link.
TEST(Frei0rClients, FfmpegThroughAFolderOfLinks)
{
    scratch folder;
    const fs::path links = folder.path / "frei0r-links";
    fs::create_directories(links);
    fs::create_symlink(fs::path(QEL_FREI0R_DIR) / "qel_tunnel.so", links / "qel_tunnel.so");
    const fs::path raw = folder.path / "linked.rgb";
    const run_result r = run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source_graph(48, 48, flight_params),
                              "-frames:v", std::to_string(frame_count), "-f", "rawvideo", "-pix_fmt", "rgb24",
                              raw.string()},
                             folder.path, {}, {{links}, {}, {}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const rgb_frames frames = split_frames(read_text(raw), 48, 48);
    expect_flight(frames, frame_count);
    EXPECT_EQ(frames, ffmpeg_source_frames(48, 48, flight_params, folder.path));
}

// No GL to be had (no EGL driver): ffmpeg fails to start the source, with the bridge's line.
TEST(Frei0rClients, FfmpegWithoutGl)
{
    scratch folder;
    const run_result r = run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source_graph(32, 32, ""),
                              "-frames:v", "1", "-f", "null", "-"},
                             folder.path, {{"__EGL_VENDOR_LIBRARY_FILENAMES", (folder.path / "none.json").string()}});
    EXPECT_NE(r.exit_code, 0);
    EXPECT_LT(r.exit_code, 128) << "ended by a signal: " << r.err;
    EXPECT_NE(r.err.find("qel_tunnel: no instance: no headless GL context for frames of 32x32"), std::string::npos)
        << r.err;
}
