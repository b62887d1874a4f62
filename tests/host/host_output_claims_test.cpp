// SPDX-License-Identifier: MIT
// What render and check may write over: nothing the user did not allow. A file already at an
// output's name is refused unless -y, an output never names an input or another output, a
// replaced file keeps its mode, and a file with other hard links stays whole. Refusals come
// before anything is rendered and leave every file as it was.
#include "host_process.h"
#include "third_party_program.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>

namespace fs = std::filesystem;

namespace {

using args = std::vector<std::string>;

std::string bytes_of(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every entry under `folder` with its bytes (a link as "-> TARGET"), to compare before and after.
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink())
            found[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            found[name] = bytes_of(entry.path());
        else
            found[name] = "(folder)";
    }
    return found;
}

struct refusal_case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;   // made first: name, contents
    args command;                                          // "PLUGIN" stands for a copy of the tunnel's
    std::string message;                                   // in the one line on standard error
};

void PrintTo(const refusal_case& c, std::ostream* out)
{
    *out << c.name;
}

class HostOutputRefusals : public testing::TestWithParam<refusal_case> {};

TEST_P(HostOutputRefusals, RefusedBeforeAnythingIsWrittenNamingBoth)
{
    const refusal_case& c = GetParam();
    scratch_folder scratch;
    const fs::path work = scratch.work();
    fs::copy_file(QEL_PLUGIN_FILE, work / "mine.so");
    for (const auto& [name, contents] : c.files) {
        fs::create_directories((work / name).parent_path());
        std::ofstream(work / name, std::ios::binary) << contents;
    }
    const auto before = snapshot(work);
    args command = c.command;
    for (std::string& arg : command)
        if (arg == "PLUGIN")
            arg = "./mine.so";
    const host_run run = run_host(command, {work});
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(snapshot(work), before) << "a file was written or changed";
}

const std::string png_bytes = "\x89PNG\r\n\x1a\n(a texture)";

INSTANTIATE_TEST_SUITE_P(
    Outputs, HostOutputRefusals,
    testing::Values(
        refusal_case{"video_already_there",
                     {{"a.mp4", "a finished video"}},
                     {"render", "--size", "16x16", "--frames", "5", "--video", "a.mp4"},
                     "--video a.mp4: the file exists and this run did not write it; give -y (--overwrite) to "
                     "replace it; nothing was rendered"},
        refusal_case{"sheet_already_there",
                     {{"s.png", "a sheet"}},
                     {"render", "--size", "16x16", "--frames", "5", "-y", "-n", "--sheet", "s.png"},
                     "--sheet s.png: the file exists"},
        refusal_case{"y4m_already_there",
                     {{"v.y4m", "a stream"}},
                     {"render", "--size", "16x16", "--frames", "5", "--y4m", "v.y4m"},
                     "--y4m v.y4m: the file exists"},
        refusal_case{"progress_already_there",
                     {{"prog.txt", "kept"}},
                     {"render", "--size", "16x16", "--frames", "5", "--out", "f", "--progress", "prog.txt"},
                     "--progress prog.txt: the file exists"},
        refusal_case{"check_report_already_there",
                     {{"r.json", "{}"}},
                     {"check", "--plugin", "PLUGIN", "--json", "r.json"},
                     "--json r.json: the file exists and this run did not write it; give -y (--overwrite) to "
                     "replace it; no test was run"},
        refusal_case{"check_report_over_the_plugin",
                     {},
                     {"check", "--plugin", "PLUGIN", "-y", "--json", "mine.so"},
                     "--json mine.so and --plugin ./mine.so name the same file; an output never replaces one of "
                     "the run's inputs; no test was run"},
        refusal_case{"y4m_over_a_texture",
                     {{"t.png", png_bytes}},
                     {"render", "--size", "16x16", "--frames", "2", "-y", "--tex0", "t.png", "--y4m", "t.png"},
                     "--y4m t.png and --tex0 t.png name the same file; an output never replaces one of the run's "
                     "inputs"},
        refusal_case{"sheet_over_a_texture_by_another_path",
                     {{"tex/t.png", png_bytes}},
                     {"render", "--size", "16x16", "--frames", "2", "-y", "--set", "tex1=tex/t.png", "--sheet",
                      "tex/../tex/t.png"},
                     "--sheet tex/../tex/t.png and --set tex1=tex/t.png name the same file"},
        refusal_case{"sheet_over_a_frame_of_the_run",
                     {},
                     {"render", "--size", "16x16", "--frames", "8", "--out", "run", "--sheet", "run/frame-0005.png"},
                     "--sheet run/frame-0005.png is frame 5 of --out run: two outputs cannot share one file"},
        refusal_case{"video_and_y4m_on_one_name",
                     {},
                     {"render", "--size", "16x16", "--frames", "2", "--video", "same.mp4", "--y4m", "same.mp4"},
                     "--video same.mp4 and --y4m same.mp4 name the same file; two outputs cannot share one file"},
        refusal_case{"output_over_the_plugin",
                     {},
                     {"render", "--plugin", "PLUGIN", "--size", "16x16", "--frames", "2", "-y", "--progress",
                      "mine.so"},
                     "--progress mine.so and --plugin ./mine.so name the same file"}),
    [](const testing::TestParamInfo<refusal_case>& info) { return std::string(info.param.name); });

// A link at --progress's name is not followed: refused without -y, replaced with the log with it.
TEST(HostOutputClaims, AProgressLinkIsNeverWrittenThrough)
{
    scratch_folder scratch;
    const fs::path work = scratch.work();
    std::ofstream(work / "victim.txt") << "precious";
    fs::create_symlink("victim.txt", work / "prog.txt");
    const args render = {"render", "--size", "16x16", "--frames", "3", "--out", "f", "--progress", "prog.txt"};
    const host_run refused = run_host(render, {work});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find("--progress prog.txt: the file exists"), std::string::npos) << refused.err;
    args allowed = render;
    allowed.push_back("-y");
    const host_run run = run_host(allowed, {work});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(bytes_of(work / "victim.txt"), "precious");
    EXPECT_EQ(fs::symlink_status(work / "prog.txt").type(), fs::file_type::regular);
    EXPECT_NE(bytes_of(work / "prog.txt").find("progress=end\n"), std::string::npos);
}

// With -y a file is replaced whole, keeping its permission bits; one with another hard link
// is refused even then, and both names keep the same bytes.
TEST(HostOutputClaims, AReplacedFileKeepsItsModeAndAHardLinkedOneStays)
{
    scratch_folder scratch;
    const fs::path work = scratch.work();
    std::ofstream(work / "s.png") << "old sheet";
    fs::permissions(work / "s.png", fs::perms::owner_read | fs::perms::owner_write);
    const host_run run = run_host({"render", "--size", "16x16", "--frames", "3", "-y", "--sheet", "s.png"}, {work});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(bytes_of(work / "s.png").rfind("\x89PNG", 0), 0u);
    EXPECT_EQ(fs::status(work / "s.png").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    std::ofstream(work / "j.json") << "shared";
    fs::create_hard_link(work / "j.json", work / "other-name.json");
    const host_run linked = run_host({"check", "--plugin", QEL_PLUGIN_FILE, "--only", "library.entry_points", "-y",
                                      "--json", "j.json"},
                                     {work});
    EXPECT_EQ(linked.exit_code, 1);
    EXPECT_NE(linked.err.find("--json j.json: the file has 2 hard links; replacing it would split it from the "
                              "others, so it is left alone"),
              std::string::npos)
        << linked.err;
    EXPECT_EQ(bytes_of(work / "j.json"), "shared");
    EXPECT_EQ(fs::hard_link_count(work / "j.json"), 2u);

    // A frame file of the run is the run's own, but not when another name shares it: refused
    // before the first frame, and nothing in the folder changes.
    fs::create_directory(work / "f");
    std::ofstream(work / "f" / "frame-0002.png") << "a kept frame";
    fs::create_hard_link(work / "f" / "frame-0002.png", work / "kept.png");
    const host_run frames = run_host({"render", "--size", "16x16", "--frames", "4", "--out", "f"}, {work});
    EXPECT_EQ(frames.exit_code, 1);
    EXPECT_NE(frames.err.find("--out f: frame-0002.png has 2 hard links; replacing it would split it from the others, "
                              "so it is left alone; nothing was rendered"),
              std::string::npos)
        << frames.err;
    EXPECT_FALSE(fs::exists(work / "f" / "frame-0000.png"));
    EXPECT_EQ(bytes_of(work / "kept.png"), "a kept frame");
}

// Running the same run again into its own folder, and pieces of one run filling it, stay
// allowed without -y: a run writes over its own frames.
TEST(HostOutputClaims, ARunWritesOverItsOwnFramesWithoutLeave)
{
    scratch_folder scratch;
    const args run = {"render", "--size", "16x16", "--frames", "4", "--out", "f"};
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(run_host(run, {scratch.work()}).exit_code, 0);
    args piece = run;
    piece.insert(piece.end(), {"--range", "1:2"});
    const host_run again = run_host(piece, {scratch.work()});
    EXPECT_EQ(again.exit_code, 0) << again.err;
}

} // namespace
