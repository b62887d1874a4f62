// SPDX-License-Identifier: MIT
// The editors' files of the frei0r bridges (bridges/frei0r/editors) with the editors' own engine,
// MLT's melt: each file is well-formed and names exactly the parameters the bridge declares, with
// its defaults; a Kdenlive project built from the effect and generator descriptions, a Shotcut
// project holding the source's MLT clip and one with the generator filter on colour clips
// render, frame for frame, what qel-host render draws at the same positions, and their flight
// is not black at 10 s. The editors' windows themselves
// are not run here.
#include "client_programs.h"
#include "png_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const fs::path editors_dir = QEL_EDITORS_DIR;

// What melt loads here: the bridges, and only the modules named. xine's deinterlace is the
// normaliser MLT attaches to producers when it is there (as in every MLT package); without it
// MLT falls back to avformat's, which takes every frame through YUV even when progressive.
third_party_plugins melt_modules()
{
    return {{QEL_FREI0R_DIR}, {}, {"core", "avformat", "frei0r", "xml", "xine"}};
}

// NAME=VALUE lines into a map, in order of the names.
std::map<std::string, std::string> name_values(const std::string& text)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find('=');
        if (at != std::string::npos)
            values[line.substr(0, at)] = line.substr(at + 1);
    }
    return values;
}

// The parameters an editor's file sets, and their values, as editor_files.py reads it.
std::map<std::string, std::string> file_params(const fs::path& file, const fs::path& folder)
{
    const fs::path listed = folder / "params.txt";
    const run_result r = run({"python3", QEL_EDITOR_FILES_SCRIPT, "params", file.string()}, folder, {}, {}, listed);
    EXPECT_EQ(r.exit_code, 0) << file << ": " << r.err;
    return name_values(read_text(listed));
}

// The parameters melt finds in a bridge (`melt -query`), each with its default where melt
// shows one (numbers and bools; strings have none there).
std::map<std::string, std::string> melt_params(const std::string& service, const fs::path& folder)
{
    const fs::path listed = folder / "query.yml";
    const run_result r = run({"melt", "-query", service}, folder, {}, melt_modules(), listed);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::map<std::string, std::string> params;
    std::istringstream lines(read_text(listed));
    std::string name;
    for (std::string line; std::getline(lines, line);) {
        const auto value_of = [&](const std::string& key) {
            const auto at = line.find(key);
            return at == std::string::npos ? std::string() : line.substr(at + key.size());
        };
        if (line.find("    title: ") == 0) {
            name = value_of("title: ");
            params[name] = "";
        } else if (!name.empty() && line.find("    default: ") == 0) {
            params[name] = value_of("default: ");
        }
    }
    return params;
}

std::vector<std::string> names_of(const std::map<std::string, std::string>& params)
{
    std::vector<std::string> names;
    for (const auto& [name, value] : params)
        names.push_back(name);
    return names;
}

// The largest difference of any byte of two frames of the same size.
int largest_difference(const std::string& a, const std::string& b)
{
    int largest = a.size() == b.size() ? 0 : 256;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::abs(int(std::uint8_t(a[i])) - int(std::uint8_t(b[i]))));
    return largest;
}

// A project rendered by melt to RGB frames: rawvideo rgb24, so that MLT's RGBA frames from the
// bridges reach the file without a YUV round trip.
rgb_frames melt_render(const fs::path& project, int width, int height, const fs::path& folder)
{
    const fs::path video = folder / (project.stem().string() + ".nut");
    const run_result r = run({"melt", "-silent", project.string(), "-consumer", "avformat:" + video.string(),
                              "vcodec=rawvideo", "pix_fmt=rgb24", "an=1"},
                             folder, {}, melt_modules());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return decode(video, width, height, folder);
}

constexpr int width = 48, height = 32, fps = 2;
// 10 s at 2 frames a second: the tube (from position 1 at about 15.13 units a second) ends at
// 5.9 s.
constexpr int clip_frames = 20;
// The frames held against qel-host's: its first three at 2 frames a second, flown at its
// default run's speed (60 units in 119/30 s), with its default fit.
constexpr int compared = 3;

rgb_frames qel_host_defaults(const std::vector<std::string>& extra, const fs::path& folder)
{
    char speed[32];
    std::snprintf(speed, sizeof speed, "%.17g", 60.0 / (119.0 / 30.0));
    std::vector<std::string> args = {"--speed", speed, "--fps", std::to_string(fps)};
    args.insert(args.end(), extra.begin(), extra.end());
    return qel_host_rgb(width, height, compared, args, folder);
}

void expect_as_qel_host(const rgb_frames& frames, std::size_t first, const rgb_frames& host, const char* what)
{
    ASSERT_GE(frames.size(), first + host.size()) << what;
    for (std::size_t i = 0; i < host.size(); ++i)
        EXPECT_EQ(largest_difference(frames[first + i], host[i]), 0) << what << ": frame " << i
                                                                      << " differs from qel-host render's";
    for (std::size_t i = first; i < first + clip_frames && i < frames.size(); ++i)
        EXPECT_GT(lit_share(frames[i]), 0.9) << what << ": frame " << i - first << " at "
                                             << double(i - first) / fps << " s is dark";
}

} // namespace

// Each file names exactly the bridge's parameters (Flowblade's snippet all but the texture,
// which its file editor cannot leave empty), with the bridge's own defaults where melt shows them.
TEST(Frei0rEditors, FilesNameTheBridgesParameters)
{
    scratch folder;
    const auto filter = melt_params("filter=frei0r.qel_tunnel_fx", folder.path);
    const auto source = melt_params("producer=frei0r.qel_tunnel", folder.path);
    const auto generator = melt_params("filter=frei0r.qel_tunnel_gen", folder.path);
    ASSERT_EQ(names_of(filter), (std::vector<std::string>{"child", "fit", "flight", "speed", "start", "tex0",
                                                          "trans_position"}));
    // The generator is the source as a filter: the source's parameters, the same defaults.
    ASSERT_EQ(generator, source);
    struct file_case {
        fs::path file;
        const std::map<std::string, std::string>* bridge;
        std::vector<std::string> left_out;
    };
    const file_case files[] = {
        {editors_dir / "kdenlive/effects/frei0r_qel_tunnel_fx.xml", &filter, {}},
        {editors_dir / "kdenlive/generators/frei0r_qel_tunnel.xml", &source, {}},
        {editors_dir / "shotcut/qel_tunnel_fx/ui.qml", &filter, {}},
        {editors_dir / "shotcut/qel_tunnel_gen/ui.qml", &generator, {}},
        {editors_dir / "mlt/qel_tunnel.mlt", &source, {}},
        {editors_dir / "flowblade/qel_tunnel_fx_filters.xml", &filter, {"tex0"}},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.file.string());
        const auto params = file_params(f.file, folder.path);
        auto expected = *f.bridge;
        for (const auto& name : f.left_out)
            expected.erase(name);
        ASSERT_EQ(names_of(params), names_of(expected));
        for (const auto& [name, value] : expected) {
            char* number_end = nullptr;
            const double number = std::strtod(value.c_str(), &number_end);
            if (!value.empty() && *number_end == '\0') {
                // melt shows six significant digits: the file's value, so rounded, is melt's.
                char shown[32];
                std::snprintf(shown, sizeof shown, "%g", std::strtod(params.at(name).c_str(), nullptr));
                EXPECT_EQ(std::strtod(shown, nullptr), number) << name << ": " << params.at(name);
            } else if (!value.empty()) {
                EXPECT_EQ(params.at(name), value) << name;
            }
        }
        EXPECT_EQ(params.at("flight"), "wrap");
        EXPECT_EQ(params.at("fit"), "crop");
    }
}

// Each Shotcut filter's controls read, write and keep in their presets exactly its bridge's
// parameters: a name the bridge lacks would be a control that does nothing.
TEST(Frei0rEditors, ShotcutControlsUseTheBridgesParameters)
{
    scratch folder;
    const std::pair<const char*, const char*> filters[] = {
        {"shotcut/qel_tunnel_fx/ui.qml", "filter=frei0r.qel_tunnel_fx"},
        {"shotcut/qel_tunnel_gen/ui.qml", "filter=frei0r.qel_tunnel_gen"},
    };
    for (const auto& [file, service] : filters) {
        SCOPED_TRACE(file);
        const std::vector<std::string> expected = names_of(melt_params(service, folder.path));
        ASSERT_FALSE(expected.empty());
        const fs::path listed = folder.path / "qml-names.txt";
        const run_result r = run({"python3", QEL_EDITOR_FILES_SCRIPT, "qml-names", (editors_dir / file).string()},
                                 folder.path, {}, {}, listed);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::map<std::string, std::map<std::string, std::string>> uses;   // use -> names
        std::istringstream lines(read_text(listed));
        for (std::string use, name; lines >> use >> name;)
            uses[use][name] = "";
        for (const char* use : {"read", "write", "preset"})
            EXPECT_EQ(names_of(uses[use]), expected) << "the names the controls " << use;
    }
}

// A Kdenlive project, as Kdenlive writes one with the descriptions' defaults: the generator's
// clip, then the effect on a white clip. Each starts its flight at its clip's start, and each
// frame is qel-host render's (the white clip's frames as tex1); 10 s of each stay lit.
TEST(Frei0rEditors, KdenliveProjectRendersAsQelHost)
{
    scratch folder;
    const fs::path project = folder.path / "tunnel.kdenlive";
    const run_result made = run({"python3", QEL_EDITOR_FILES_SCRIPT, "kdenlive-project",
                                 (editors_dir / "kdenlive/effects/frei0r_qel_tunnel_fx.xml").string(),
                                 (editors_dir / "kdenlive/generators/frei0r_qel_tunnel.xml").string(), project.string(),
                                 std::to_string(width), std::to_string(height), std::to_string(fps),
                                 std::to_string(clip_frames)},
                                folder.path, {}, {});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const rgb_frames frames = melt_render(project, width, height, folder.path);
    ASSERT_EQ(frames.size(), std::size_t(2 * clip_frames));
    expect_as_qel_host(frames, 0, qel_host_defaults({}, folder.path), "the generator");
    const fs::path white = folder.path / "white.png";
    const std::uint8_t colour[4] = {255, 255, 255, 255};
    ASSERT_TRUE(write_plain_png(white, 4, 4, colour));
    expect_as_qel_host(frames, clip_frames, qel_host_defaults({"--tex1", white.string()}, folder.path),
                       "the effect");
}

// A Shotcut project with the source's MLT clip opened as a clip after 10 s of black: the flight
// starts at the clip's start (the clip's tractor gives it the clip's time, not the timeline's),
// each frame qel-host render's, and 10 s of it stay lit.
TEST(Frei0rEditors, ShotcutProjectRendersAsQelHost)
{
    scratch folder;
    const fs::path project = folder.path / "tunnel-shotcut.mlt";
    const run_result made = run({"python3", QEL_EDITOR_FILES_SCRIPT, "shotcut-project",
                                 (editors_dir / "mlt/qel_tunnel.mlt").string(), project.string(), std::to_string(width),
                                 std::to_string(height), std::to_string(fps), std::to_string(clip_frames)},
                                folder.path, {}, {});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const rgb_frames frames = melt_render(project, width, height, folder.path);
    ASSERT_EQ(frames.size(), std::size_t(2 * clip_frames));
    EXPECT_LT(lit_share(frames[clip_frames - 1]), 0.01) << "the black before the clip";
    expect_as_qel_host(frames, clip_frames, qel_host_defaults({}, folder.path), "the source's clip");
}

// The source in Shotcut: the generator filter on colour clips, as a Shotcut project holds it
// after 10 s of black, at the ui.qml's defaults. Each clip's flight starts at the clip's start,
// the second clip's start trimmed (its filter's in point moved with it, as Shotcut moves it)
// included, and each frame is qel-host render's: the colour clip's white unused.
TEST(Frei0rEditors, ShotcutGeneratorOnColourClipsRendersAsQelHost)
{
    scratch folder;
    const fs::path project = folder.path / "tunnel-generator-shotcut.mlt";
    constexpr int trimmed = 6;
    const run_result made = run({"python3", QEL_EDITOR_FILES_SCRIPT, "shotcut-generator-project",
                                 (editors_dir / "shotcut/qel_tunnel_gen/ui.qml").string(), project.string(),
                                 std::to_string(width), std::to_string(height), std::to_string(fps),
                                 std::to_string(clip_frames), std::to_string(trimmed)},
                                folder.path, {}, {});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const rgb_frames frames = melt_render(project, width, height, folder.path);
    ASSERT_EQ(frames.size(), std::size_t(3 * clip_frames));
    EXPECT_LT(lit_share(frames[clip_frames - 1]), 0.01) << "the black before the clips";
    const rgb_frames host = qel_host_defaults({}, folder.path);
    expect_as_qel_host(frames, clip_frames, host, "the generator on a colour clip");
    expect_as_qel_host(frames, 2 * clip_frames, host, "the generator on a colour clip trimmed at its start");
}
