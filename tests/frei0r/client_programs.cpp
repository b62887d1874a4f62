// SPDX-License-Identifier: MIT
#include "client_programs.h"

#include "frame_name.h"
#include "png_picture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, which split_frames turns into an empty list.
std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

scratch::scratch()
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char name[] = "/tmp/qel-frei0r-clients-XXXXXX";
    path = mkdtemp(name);
}

scratch::~scratch()
{
    fs::remove_all(path);
}

third_party_plugins bridges_only()
{
    return {{QEL_FREI0R_DIR}, {}, {}};
}

run_result run(const std::vector<std::string>& args, const fs::path& folder,
               const std::map<std::string, std::string>& env, const third_party_plugins& plugins, const fs::path& out)
{
    third_party_options options;
    options.folder = folder;
    options.plugins = plugins;
    options.env = env;
    options.unset = {"QEL_PLUGIN_PATH"};
    options.out = out;
    // The random number makes it unlikely that two runs in one folder write to the same file.
    options.err = folder / ("stderr-" + std::to_string(std::rand()) + ".txt");
    const third_party_result r = run_third_party(args, options);
    run_result result;
    result.exit_code = r.exit_code;
    result.err = r.err;
    return result;
}

rgb_frames split_frames(const std::string& bytes, int width, int height)
{
    const std::size_t frame = std::size_t(width) * std::size_t(height) * 3;
    rgb_frames frames;
    // Only whole frames are taken: at 2x2 a frame is 12 bytes, so 30 bytes give two frames and the
    // last 6 are dropped. A zero size gives none, where a step of 0 would loop forever.
    for (std::size_t at = 0; frame > 0 && at + frame <= bytes.size(); at += frame)
        frames.push_back(bytes.substr(at, frame));
    return frames;
}

rgb_frames decode(const fs::path& file, int width, int height, const fs::path& folder)
{
    const fs::path raw = folder / (file.filename().string() + ".rgb");
    // Raw video carries no header and no scaling is asked for, so width and height must be the
    // video's own or the frames are cut in the wrong places.
    const run_result r = run({"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-f", "rawvideo", "-pix_fmt",
                              "rgb24", raw.string()},
                             folder);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return split_frames(read_text(raw), width, height);
}

rgb_frames qel_host_rgb(int width, int height, int frames, const std::vector<std::string>& args,
                        const fs::path& folder)
{
    const fs::path out = folder / "qel-host-frames";
    std::vector<std::string> command = {QEL_HOST_FILE, "render", "--size", std::to_string(width) + "x" + std::to_string(height),
                                        "--frames", std::to_string(frames), "--out", out.string()};
    command.insert(command.end(), args.begin(), args.end());
    const run_result r = run(command, folder);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    rgb_frames rgb_list;
    for (int i = 0; i < frames; ++i) {
        const png_picture picture = decode_png(out / frame_name(i));
        EXPECT_TRUE(picture.error.empty()) << picture.error;
        std::string rgb;
        // Drops each pixel's alpha, so the bytes line up with the rgb24 frames decode gives.
        for (std::size_t p = 0; p + 3 < picture.rgba.size(); p += 4)
            rgb.append(reinterpret_cast<const char*>(&picture.rgba[p]), 3);
        rgb_list.push_back(rgb);
    }
    // The next call in the same folder then cannot pick up these frames.
    fs::remove_all(out);
    return rgb_list;
}

double lit_share(const std::string& rgb)
{
    std::size_t lit = 0;
    // Where char is signed, a byte of 200 would read as -56 and count as dark without the casts. A
    // pixel of 16,16,16 is dark, one of 17,0,0 is lit.
    for (std::size_t p = 0; p + 2 < rgb.size(); p += 3)
        lit += (std::uint8_t(rgb[p]) > 16 || std::uint8_t(rgb[p + 1]) > 16 || std::uint8_t(rgb[p + 2]) > 16) ? 1 : 0;
    return rgb.empty() ? 0.0 : double(lit) / double(rgb.size() / 3);
}
