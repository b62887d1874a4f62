// SPDX-License-Identifier: MIT
// Bad input to qel-host: each case ends with its exit code and a message on standard error, and
// leaves nothing behind in the working folder but what was there before.
#include "host_process.h"
#include "png_picture.h"
#include "third_party_program.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Runs qel-host as a child process on bad command lines and bad files, and checks how it refuses
// them. A table of rows drives one parameterized test: for each row it fills a fresh scratch
// folder with fixture files, records the folder's contents, runs the program there, then compares
// exit code, standard error and contents. The record has to come after the fixtures and before the
// run, or the comparison would blame the program for files the test made. A separate test reads
// option names out of the program's own help text and feeds each one back, so that help and parser
// cannot drift apart.
struct bad_input_case {
    // Becomes the last part of the test's name through the function at the end of the table, so it
    // must be unique and hold nothing but letters, digits and underscores, as GoogleTest demands
    // of parameter names.
    const char* name;
    std::vector<std::string> args;
    // In the table, 2 marks a command line that is refused as such, and 1 a failure met while
    // acting on one that could be read.
    int exit_code;
    // Only the start of the message need be given: "--module 1: " accepts whatever reason follows,
    // while a longer text pins the wording down.
    std::string message;        // found in standard error after "qel-host: "
    // The default lets rows leave this out; a row that sets it runs with a PATH on which no
    // program can be found.
    bool without_ffmpeg = false;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// bad_input_case. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const bad_input_case& c, std::ostream* out)
{
    *out << c.name;
}

// Files each case finds in its working folder.
const char text_file[] = "notes.txt";
// Unlike the text file, this one begins with a true PNG signature, so it gets past a check of the
// first eight bytes and has to be refused later.
const char damaged_png[] = "damaged.png";
// The table writes this name out inside its paths, such as blocker/frames and blocker/sheet.png,
// and in the expected messages, so a change here must be made there too.
const char blocking_file[] = "blocker";
// The name ends in .png, as does the folder's below, so that it is the kind of file that must be
// noticed and not the extension.
const char fifo_texture[] = "fifo.png";
const char folder_texture[] = "folder.png";
// Its width is beyond the limit of 16384 while its height is within it; the refusal is expected to
// quote the size.
const char oversized_png[] = "huge.png";
// Its size is within the limits, so the refusal has to come from the picture data, not from the
// header as with the oversized one.
const char cut_png[] = "cut.png";

// Must run before the contents of the folder are recorded. Every case gets the whole set,
// including files it does not use, so a stray change to any entry's presence shows up in any case.
void make_fixtures(const fs::path& folder)
{
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before qel-host starts. The other files written here rely on the same thing.
    std::ofstream(folder / text_file) << "not a picture, not a plug-in\n";
    // A PNG signature and the start of a header chunk, cut short. The length is the literal's
    // own, so that no byte beyond it is written.
    const char damaged[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0";
    // The length has to be passed because the data holds zero bytes: built from the pointer alone,
    // the string would end after the 8 signature bytes. The array has 19 elements, and taking off
    // the terminating zero leaves 18: signature 8, chunk length 4, IHDR 4, and 2 of the 13 header
    // bytes that the length promises.
    std::ofstream(folder / damaged_png, std::ios::binary) << std::string(damaged, sizeof damaged - 1);
    // A path that goes through a regular file, such as blocker/frames, fails for any user, root
    // included, which a folder made read-only would not ensure.
    std::ofstream(folder / blocking_file) << "a file where a folder is wanted\n";
    // Opened for reading, a FIFO waits for a writer that never comes.
    ::mkfifo((folder / fifo_texture).c_str(), 0600);
    fs::create_directory(folder / folder_texture);
    // The header states 20000 by 4 although little data follows, so the expected message about the
    // size shows that the size is judged before the missing data is.
    std::ofstream(folder / oversized_png, std::ios::binary) << png_with_cut_data(20000, 4);
    std::ofstream(folder / cut_png, std::ios::binary) << png_with_cut_data(64, 64);
}

// Holds no state: whatever a case needs is made in the test body, so cases can run in any order or
// alone.
class HostBadInput : public testing::TestWithParam<bad_input_case> {};

// The checks at the end are EXPECT, not ASSERT, so one run reports a wrong exit code, a wrong
// message and a leftover file together.
TEST_P(HostBadInput, FailsWithItsExitCodeAndMessageAndWritesNothing)
{
    // A reference is enough, since GoogleTest keeps the parameter alive for as long as the test
    // runs.
    const bad_input_case& c = GetParam();
    scratch_folder scratch;
    make_fixtures(scratch.work());
    // Taken once the fixtures exist and before the program starts; what is made in the working
    // folder between here and the last check counts as written by qel-host.
    const std::vector<std::string> before = scratch.work_contents();
    // The run is tied to the working folder, which is what lets the rows use relative names such
    // as damaged.png and ./notes.txt.
    host_run_options options(scratch.work());
    // qel-host starts ffmpeg for --video: its plug-in scans are confined as every such program's.
    options.env = third_party_environment(scratch.path() / "third-party", {});
    // This must follow the assignment to options.env above, which replaces the whole environment
    // and would discard a PATH set earlier.
    if (c.without_ffmpeg) {
        // Made under path() and not work(): the contents are already recorded, and a new folder
        // among them would fail the last check.
        fs::create_directory(scratch.path() / "empty-bin");
        // PATH becomes this one empty folder instead of gaining an entry, so an ffmpeg installed
        // on the machine cannot be found and the case gives the same result everywhere.
        options.env["PATH"] = (scratch.path() / "empty-bin").string();
    }
    const host_run run = run_host(c.args, options);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    // Prefix and message are searched for as one string, so the message must come straight after
    // "qel-host: ". It may stand anywhere in the output, so notes printed before it do no harm.
    EXPECT_NE(run.err.find("qel-host: " + c.message), std::string::npos) << "standard error:\n" << run.err;
    // Equality catches entries that vanished as well as new ones. In folders_made_then_refused,
    // for instance, --out names new/frames while --sheet is refused, and no folder called new may
    // remain afterwards.
    EXPECT_EQ(scratch.work_contents(), before) << "something was written";
}

using args = std::vector<std::string>;

// Numeric rows sit at the edge of what is allowed: 0 and 1000000001 for a range of 1 to
// 1000000000, a height of 16385 for a limit of 16384. Rows that name a plug-in build their message
// with std::string, because the QEL_ macros are string literals and two pointers cannot be added.
// Where a message lists a module's inputs, order and types are part of the match, so a change to
// that plug-in's inputs needs the row changed as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostBadInput,
    testing::Values(
        // Usage: exit code 2.
        bad_input_case{"unknown_command", args{"draw"}, 2, "unknown command draw"},
        bad_input_case{"unknown_option", args{"render", "--colour", "red"}, 2,
                       "unknown option --colour for render (see qel-host render --help)"},
        // A close name is suggested: a letter missing, two swapped, an abbreviation, one dash.
        bad_input_case{"option_near_another", args{"render", "--frame", "5"}, 2,
                       "unknown option --frame for render; did you mean --frames? (see qel-host render --help)"},
        bad_input_case{"option_letters_swapped", args{"view", "--screenshto", "a.png"}, 2,
                       "unknown option --screenshto for view; did you mean --screenshot?"},
        // Two letters swapped are one edit: a short name, which one edit is all it may differ by.
        bad_input_case{"option_letters_swapped_in_a_short_name", args{"render", "--fsp", "30"}, 2,
                       "unknown option --fsp for render; did you mean --fps?"},
        bad_input_case{"option_abbreviated", args{"render", "--pl", "x"}, 2,
                       "unknown option --pl for render; did you mean --plugin or --plugin-dir?"},
        bad_input_case{"option_with_one_dash", args{"check", "-json", "r.json"}, 2,
                       "unknown option -json for check; did you mean --json?"},
        bad_input_case{"option_without_a_command", args{"--versin"}, 2,
                       "unknown option --versin; did you mean --version? (see qel-host --help)"},
        bad_input_case{"command_near_another", args{"rendr"}, 2, "unknown command rendr; did you mean render?"},
        bad_input_case{"stray_argument", args{"render", "frames"}, 2, "render takes no argument frames"},
        bad_input_case{"missing_value", args{"render", "--frames"}, 2, "--frames: a value must follow"},
        bad_input_case{"frames_not_a_number", args{"render", "--frames", "ten"}, 2,
                       "--frames ten: the value must be a whole number, 1 to 1000000000"},
        bad_input_case{"zero_frames", args{"render", "--frames", "0"}, 2, "--frames 0: the value must be 1 to 1000000000"},
        bad_input_case{"frames_beyond_the_limit", args{"render", "--frames", "1000000001"}, 2,
                       "--frames 1000000001: the value must be 1 to 1000000000"},
        bad_input_case{"negative_frames", args{"render", "--frames", "-3"}, 2, "--frames -3: the value must be a whole number"},
        bad_input_case{"zero_width", args{"render", "--size", "0x64"}, 2, "--size 0x64: width must be 1 to 16384"},
        bad_input_case{"zero_threads", args{"render", "--threads", "0"}, 2, "--threads 0: the value must be 1 to 256"},
        bad_input_case{"oversized_height", args{"render", "--size", "64x16385"}, 2,
                       "--size 64x16385: height must be 1 to 16384"},
        bad_input_case{"size_without_height", args{"render", "--size", "64"}, 2,
                       "--size 64: the size is WIDTHxHEIGHT"},
        bad_input_case{"size_with_junk", args{"render", "--size", "64x6q"}, 2,
                       "--size 64x6q: height must be a whole number"},
        bad_input_case{"position_not_a_number", args{"render", "--position", "1:far"}, 2,
                       "--position 1:far: TO must be a number"},
        bad_input_case{"trans_position_too_large", args{"render", "--trans-position", "1e60"}, 2,
                       "--trans-position 1e60: the value is out of range for a 32-bit float"},
        bad_input_case{"trans_position_not_finite", args{"render", "--trans-position", "nan"}, 2,
                       "--trans-position nan: the value must be a number"},
        bad_input_case{"empty_child", args{"render", "--child", ""}, 2,
                       "--child: the child is cube, none or PLUGIN[:MODULE]; the value is empty"},
        bad_input_case{"child_module_not_offered", args{"render", "--child", "render.dorvalen.tunnel:3"}, 2,
                       "--child render.dorvalen.tunnel:3: "},
        // A negative module number is out of the plug-in's range, as one too large is.
        bad_input_case{"child_module_negative", args{"render", "--child", "render.dorvalen.tunnel:-1"}, 2,
                       "--child render.dorvalen.tunnel:-1: "},
        bad_input_case{"child_without_plugin_name", args{"render", "--child", ":1"}, 2,
                       "--child :1: the plug-in name is empty"},
        bad_input_case{"y4m_chroma_unknown", args{"render", "--y4m", "-", "--y4m-chroma", "422"}, 2,
                       "--y4m-chroma 422: the chroma layout is 420 or 444"},
        bad_input_case{"module_not_offered", args{"render", "--module", "1"}, 2, "--module 1: "},
        bad_input_case{"info_two_plugins", args{"info", "a.so", "b.so"}, 2, "info takes one plug-in, not also b.so"},
        bad_input_case{"set_unknown_input", args{"render", "--set", "speed=3"}, 2,
                       std::string("--set speed=3: ") + QEL_PLUGIN_FILE + ": module 0 has no input named \"speed\"; its inputs are position (float), trans_position (float), "
                       "render_in (render), tex0 (texture), tex1 (texture)"},
        // Quoted, so that the spaces around '=' show.
        bad_input_case{"set_name_with_spaces", args{"render", "--set", "position = 5"}, 2,
                       "--set position = 5: " + std::string(QEL_PLUGIN_FILE) + ": module 0 has no input named \"position \"; "},
        bad_input_case{"set_render_input", args{"render", "--set", "render_in=1"}, 2,
                       "--set render_in=1: render_in is a render input, which takes what is drawn in the module's "
                       "child space, not a value; --child chooses it"},
        bad_input_case{"set_float3_two_numbers", args{"render", "--plugin", QEL_INPUT_ECHO_PLUGIN, "--set", "tint=0,1"},
                       2, "--set tint=0,1: the value takes 3 numbers, X,Y,Z, such as 0,1,0"},
        bad_input_case{"set_float3_given_one_number", args{"render", "--plugin", QEL_INPUT_ECHO_PLUGIN, "--set", "tint=1"},
                       2, "--set tint=1: the value takes 3 numbers, X,Y,Z"},
        bad_input_case{"set_float4_to_not_a_number",
                       args{"render", "--plugin", QEL_INPUT_ECHO_PLUGIN, "--set", "corner=0,0,0,0:1,1,x,1"}, 2,
                       "--set corner=0,0,0,0:1,1,x,1: TO Z must be a number"},
        bad_input_case{"set_float_given_a_vector", args{"render", "--plugin", QEL_INPUT_ECHO_PLUGIN, "--set", "gain=1,2,3"},
                       2, "--set gain=1,2,3: the value must be a number"},
        bad_input_case{"set_child_without_a_child_module", args{"render", "--set", "child.size=0.05"}, 2,
                       "--set child.size=0.05: there is no child module; give one with --child PLUGIN[:MODULE]"},
        bad_input_case{"set_child_of_a_module_without_render_input",
                       args{"render", "--plugin", QEL_QUAD_PLUGIN, "--child", QEL_INPUT_ECHO_PLUGIN, "--set", "child.gain=2"},
                       2, "--set child.gain=2: " + std::string(QEL_QUAD_PLUGIN) + ": module 0 has no render input, so it "
                       "has no child module"},
        bad_input_case{"set_child_unknown_input", args{"render", "--child", QEL_INPUT_ECHO_PLUGIN, "--set", "child.size=0.05"},
                       2, "--set child.size=0.05: " + std::string(QEL_INPUT_ECHO_PLUGIN) + ": module 0 has no input "
                       "named \"size\"; its inputs are position (float), gain (float), count (int), tint (float3), "
                       "corner (float4), pattern (texture), render_in (render)"},
        bad_input_case{"set_child_position", args{"render", "--child", QEL_INPUT_ECHO_PLUGIN, "--set", "child.position=3"},
                       2, "--set child.position=3: the child module's position follows the module's"},
        bad_input_case{"set_child_float3_malformed",
                       args{"render", "--child", QEL_INPUT_ECHO_PLUGIN, "--set", "child.tint=0,1,2,3"}, 2,
                       "--set child.tint=0,1,2,3: the value takes 3 numbers"},
        bad_input_case{"set_without_equals", args{"render", "--set", "gain"}, 2,
                       "--set gain: the form is NAME=VALUE, NAME=FROM:TO or NAME=FILE.png"},
        bad_input_case{"set_float_not_a_number", args{"render", "--set", "trans_position=0:far"}, 2,
                       "--set trans_position=0:far: TO must be a number"},
        bad_input_case{"set_int_not_whole", args{"render", "--plugin", QEL_INPUT_ECHO_PLUGIN, "--set", "count=1.5"}, 2,
                       "--set count=1.5: the value must be a whole number"},
        bad_input_case{"set_int_too_large", args{"render", "--plugin", QEL_INPUT_ECHO_PLUGIN, "--set", "count=0:3000000000"},
                       2, "--set count=0:3000000000: TO must be -2147483648 to 2147483647"},
        bad_input_case{"sheet_not_png", args{"render", "--sheet", "sheet.jpg"}, 2,
                       "--sheet sheet.jpg: the contact sheet is written as PNG; give a name ending in .png"},
        // Failures met while working: exit code 1.
        bad_input_case{"missing_texture", args{"render", "--tex0", "missing.png"}, 1,
                       "missing.png: cannot open the texture file"},
        bad_input_case{"texture_not_an_image", args{"render", "--tex1", text_file}, 1,
                       std::string(text_file) + ": not a PNG image"},
        bad_input_case{"texture_damaged", args{"render", "--tex0", damaged_png}, 1, std::string(damaged_png) + ": "},
        bad_input_case{"texture_is_a_fifo", args{"render", "--tex0", fifo_texture}, 1,
                       std::string(fifo_texture) + ": is not a regular file, so not a texture file"},
        bad_input_case{"texture_is_a_folder", args{"render", "--tex1", folder_texture}, 1,
                       std::string(folder_texture) + ": is a directory, not a texture file (a PNG image)"},
        bad_input_case{"texture_oversized_by_its_header", args{"render", "--tex0", oversized_png}, 1,
                       std::string(oversized_png) + ": the PNG image is 20000x4; texture pictures must be 1 to 16384"},
        bad_input_case{"texture_data_cut_short", args{"render", "--tex1", cut_png, "--out", "frames"}, 1,
                       std::string(cut_png) + ": the PNG image is damaged"},
        bad_input_case{"out_folder_blocked", args{"render", "--out", "blocker/frames"}, 1,
                       "--out blocker/frames: the folder cannot be made"},
        bad_input_case{"sheet_folder_blocked", args{"render", "--sheet", "blocker/sheet.png"}, 1,
                       "--sheet blocker/sheet.png: blocker is not a folder; nothing was rendered"},
        bad_input_case{"folders_made_then_refused", args{"render", "--out", "new/frames", "--sheet", "blocker/s.png"}, 1,
                       "--sheet blocker/s.png: blocker is not a folder"},
        // Only --out makes its folder; a typo in another output's folder makes none.
        bad_input_case{"sheet_folder_missing", args{"render", "--sheet", "missing/dir/s.png"}, 1,
                       "--sheet missing/dir/s.png: the folder missing/dir does not exist (only --out makes its "
                       "folder); nothing was rendered"},
        bad_input_case{"video_folder_missing", args{"render", "--video", "missing/dir/v.mp4"}, 1,
                       "--video missing/dir/v.mp4: the folder missing/dir does not exist"},
        bad_input_case{"y4m_folder_missing", args{"render", "--y4m", "missing/v.y4m", "--out", "f"}, 1,
                       "--y4m missing/v.y4m: the folder missing does not exist"},
        bad_input_case{"unknown_child", args{"render", "--child", "sphere"}, 1,
                       "no plug-in sphere in the search path"},
        bad_input_case{"child_not_a_shared_object", args{"render", "--child", std::string("./") + text_file}, 1,
                       std::string("./") + text_file + ": not a shared object"},
        bad_input_case{"y4m_into_a_folder", args{"render", "--y4m", "."}, 1,
                       "--y4m .: is a folder; the stream is written to a file, a FIFO or '-'"},
        bad_input_case{"y4m_folder_blocked", args{"render", "--y4m", "blocker/run.y4m"}, 1,
                       "--y4m blocker/run.y4m: blocker is not a folder"},
        bad_input_case{"video_without_ffmpeg", args{"render", "--video", "run.mp4"}, 1,
                       "--video run.mp4: ffmpeg is not installed", true},
        bad_input_case{"set_missing_texture_file", args{"render", "--plugin", QEL_INPUT_ECHO_PLUGIN, "--set", "pattern=missing.png"},
                       1, "missing.png: cannot open the texture file"},
        // ffmpeg itself judges the name, before a frame is rendered; the message names the
        // user's file, not the temporary one ffmpeg was given.
        bad_input_case{"video_format_unknown", args{"render", "--video", "clip.xyz"}, 1,
                       "--video clip.xyz: ffmpeg cannot write this file (Unable to find a suitable output format for "
                       "'clip.xyz'"},
        bad_input_case{"missing_plugin", args{"render", "--plugin", "./render.none.so"}, 1,
                       "./render.none.so: cannot open the plug-in"},
        bad_input_case{"plugin_not_a_shared_object", args{"info", std::string("./") + text_file}, 1,
                       std::string("./") + text_file + ": not a shared object"},
        bad_input_case{"plugin_without_destroy_module", args{"render", "--plugin", QEL_WITHOUT_DESTROY_PLUGIN}, 1,
                       std::string(QEL_WITHOUT_DESTROY_PLUGIN) + ": no symbol destroy_module"},
        bad_input_case{"plugin_without_module_classes", args{"info", QEL_NO_CLASSES_PLUGIN}, 1,
                       std::string(QEL_NO_CLASSES_PLUGIN) + ": get_num_modules returned 0"},
        bad_input_case{"plugin_spec_disagrees", args{"render", "--plugin", QEL_DISAGREEING_PLUGIN, "--module", "1"}, 1,
                       std::string(QEL_DISAGREEING_PLUGIN)
                           + ": module 1: input_spec entry 2 \"speed:float\": the module created no input parameter "
                             "named \"speed\""}),
    [](const testing::TestParamInfo<bad_input_case>& info) { return std::string(info.param.name); });

// The option names of the rows of a command's --help ("  --size WxH ...", "  -y, --overwrite ...").
std::vector<std::string> help_option_names(const std::string& help)
{
    // Names are kept in the order of the help text, with their dashes, ready to be put back on a
    // command line.
    std::vector<std::string> names;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        // Names start in the third column. A continuation line that is indented further has a
        // space there, so dashes inside its description are not taken for options.
        std::size_t at = 2;
        // The length is tested before the character is read, for a line of just two spaces.
        // Comparing the first two characters is fine on a shorter line too: it simply does not
        // match, and the line is skipped.
        while (line.compare(0, 2, "  ") == 0 && at < line.size() && line[at] == '-') {
            // When the name runs to the end of the line the search returns npos, which min turns
            // into the line's length. For "  --size WxH" the end is 8, which gives "--size".
            const std::size_t end = std::min(line.find_first_of(" =,", at), line.size());
            names.push_back(line.substr(at, end - at));
            // Another name follows only after a comma, a space and a dash; a comma before an
            // ordinary word ends the row. The end is never beyond the line's length, so compare
            // cannot throw, and at the very end it sees an empty string and stops.
            if (line.compare(end, 3, ", -") != 0)
                break;
            // Steps over the comma and the space. In "  -y, --overwrite" the first name ends at 4,
            // so the next pass starts at 6, on the dash of "--overwrite".
            at = end + 2;
        }
    }
    return names;
}

// Every option a command's help names is one its parser reads: given an empty value (or a
// value where it takes none), each is refused for that value, never as an unknown option.
TEST(HostHelp, EveryOptionTheHelpNamesIsRead)
{
    // No fixtures are put in here, and the folder serves all the runs, so the check at the end can
    // simply ask for it to be empty.
    scratch_folder scratch;
    const host_run_options options(scratch.work());
    for (const std::string command : {"render", "view", "info", "list", "check"}) {
        const host_run help = run_host({command, "--help"}, options);
        // ASSERT ends the whole test, since without help text there are no names to try for this
        // command.
        ASSERT_EQ(help.exit_code, 0) << command << ": " << help.err;
        const std::vector<std::string> names = help_option_names(help.out);
        // Guards against passing for nothing: if the layout of the help changed and no name were
        // recognized, the loop below would not run at all and no check in it could fail.
        EXPECT_GE(names.size(), 3u) << command;
        for (const std::string& name : names) {
            // Joining the "=" to the name makes one argument that suits both kinds of option.
            // Given bare, an option that takes no value could be accepted and start real work, and
            // one that needs a value would complain only that it is missing.
            const host_run run = run_host({command, name + "="}, options);
            // Not enough by itself, because an unknown option also ends with 2; the next check
            // tells the two apart.
            EXPECT_EQ(run.exit_code, 2) << command << " " << name << "=: " << run.err;
            EXPECT_EQ(run.err.find("unknown option"), std::string::npos) << command << " " << name << "=: " << run.err;
        }
    }
    // Checked once after all the runs, so a failure here says that some command wrote a file, but
    // not which one.
    EXPECT_TRUE(scratch.work_contents().empty()) << "something was written";
}

} // namespace
