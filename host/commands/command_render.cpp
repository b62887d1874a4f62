// SPDX-License-Identifier: MIT
// qel-host render: drives a module headless over a run of frames and writes them as PNG
// files, a contact sheet and a video.
//
// Rendering stays on this thread. Frames are drawn into three framebuffers in turn and read
// back while the next ones are drawn: through a ring of pixel buffers on a GPU, by a thread
// with a context of its own on a software rasteriser. PNG encoding and the video feed run on their
// own threads, so a frame's output overlaps the rendering of the next ones. render() below
// takes the run's steps in order on one commands/render_run.h object.
#include "commands/commands.h"

#include "command_failure.h"
#include "commands/command_line.h"
#include "commands/fit_option.h"
#include "commands/frame_range.h"
#include "commands/option_values.h"
#include "commands/plugin_options.h"
#include "commands/render_options.h"
#include "commands/render_run.h"
#include "commands/tube_positions.h"
#include "loading/text_string.h"
#include "output/frame_files.h"
#include "output/output_claims.h"
#include "output/run_progress.h"
#include "output/unfinished_run.h"
#include "output/video_pipe.h"
#include "engine_conventions.h"
#include "watch/watch_page.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <iostream>
#include <optional>

// Turns the arguments of one command line into a single options value, then carries out the run it
// describes and reports on it. Options come in any order, so parse() first gathers them in a loop
// and settles afterwards whatever depends on more than one of them: the frame count, the range,
// default output and refused combinations. render() reads the result without changing it and calls
// the steps of one qel_render_run in a fixed order: load, check, start, frames, drain, finish,
// complete. Notes go to standard error and the closing report to standard output. A stopped run
// leaves through fail_stopped() before the report.
const char qel_render_help[] =
    "usage: qel-host render [options]\n"
    "\n"
    "Loads a plug-in, drives one module over a run of frames in a headless GL context and\n"
    "writes the frames. With none of --out, --sheet, --video and --y4m, frames go to ./out/.\n"
    "\n"
    "  --plugin NAME|PATH     the plug-in: a name looked up in the search path, or a path when\n"
    "                         it holds a '/' (default: render.dorvalen.tunnel)\n"
    "  --plugin-dir DIR       look for plug-ins in DIR before QEL_PLUGIN_PATH and qel-host's\n"
    "                         own folder; repeatable, searched in order (default: none)\n"
    "  --module N             module class to render (default 0)\n"
    "  --size WxH             frame size, 1 to 16384 a side (default 512x512); the module's\n"
    "                         picture is square, so a frame of another shape gets it as --fit\n"
    "                         says\n"
    "  --fit bars|stretch|crop\n"
    "                         how the square picture goes into a frame that is not square:\n"
    "                         bars, the largest centred square with black bars beside it;\n"
    "                         stretch, the whole frame, stretched; crop, the smallest centred\n"
    "                         square that covers the frame, so that the picture fills it and\n"
    "                         its overhang is cut off, as the frei0r bridges and the OBS\n"
    "                         source fill theirs. A square frame is the same under all three\n"
    "                         (default crop)\n"
    "  --stretch              short for --fit stretch\n"
    "  --frames N             number of frames, 1 to 1000000000 (default 120); the file\n"
    "                         numbers have as many digits as the run's last frame needs\n"
    "  --duration SECONDS     the run's length in seconds instead: SECONDS x --fps frames,\n"
    "                         rounded to the nearest; not with --frames (default: --frames)\n"
    "  --range FIRST:LAST     render only frames FIRST to LAST (counted from 0) of the run\n"
    "                         --frames describes, at the whole run's positions and file\n"
    "                         numbers, so that a run splits over processes or machines; a\n"
    "                         range run writes exactly its own frame numbers and leaves the\n"
    "                         run's other frame files in --out alone; no --sheet (default:\n"
    "                         the whole run)\n"
    "  --fps RATE             frames a second of the video and the y4m stream, and of the\n"
    "                         time --duration and --speed count in, above 0 and at most 240,\n"
    "                         as ffmpeg takes it: 30, 30000/1001, 29.97, ntsc, pal, film,\n"
    "                         ntsc-film (default 30);\n"
    "                         without --video, --y4m, --duration or --speed it has nothing\n"
    "                         to do, and a note says so\n"
    "  --position FROM:TO     the position input, from FROM at the first frame to TO at the\n"
    "                         last; a single value holds still (default 1:61). The tunnel's\n"
    "                         camera is inside its tube for positions above 0 up to 89.8;\n"
    "                         outside, only the child is drawn on black, and a note says so\n"
    "  --speed U              fly at U position units a second instead (below 0: backwards):\n"
    "                         frame N is at FROM + U x N / --fps, FROM from --position\n"
    "                         (default 1), as the frei0r bridges' speed and start fly; a\n"
    "                         --position FROM:TO whose TO is not where the speed ends the run\n"
    "                         is refused (default: FROM:TO over the frames, which at the\n"
    "                         default 120 frames and 30 fps is 1800/119, about 15.13, units\n"
    "                         a second from 1, the frei0r bridges' and the OBS source's\n"
    "                         default flight)\n"
    "  --flight wrap|bounce|stop\n"
    "                         what a --speed flight through the tunnel does past its tube's\n"
    "                         end, as the frei0r bridges' flight and the OBS source's do:\n"
    "                         wrap, start again where it started (from 0.01 when it started\n"
    "                         outside); bounce, fly back, to and fro; stop, stay at the end.\n"
    "                         The tube is flown within positions 0.01 to 89.8; a --position\n"
    "                         FROM:TO run without --speed goes where it says (default wrap)\n"
    "  --trans-position V     the trans_position input: how far ahead of the camera the\n"
    "                         child sits (default 0.1, where the cube is in sight; at the\n"
    "                         module's own 0.5 it is at the look-at point, mostly hidden by\n"
    "                         the tube's bends)\n"
    "  --tex0 FILE            PNG for the tex0 input (default: built-in colour pattern)\n"
    "  --tex1 FILE            PNG for the tex1 input (default: built-in stripes)\n"
    "  --set NAME=VALUE       an input of the module, by its type: a float or int held at\n"
    "                         VALUE, a float3 at X,Y,Z, a float4 at X,Y,Z,W, a texture\n"
    "                         given a PNG file (NAME=FILE.png); FROM:TO animates a number\n"
    "                         over the frames as --position does, component by component\n"
    "                         for float3 and float4 (colour=0,0,0:1,1,1); a render input\n"
    "                         takes no value (see --child); repeatable (default: none).\n"
    "                         --position, --trans-position, --tex0 and --tex1 are short\n"
    "                         forms; qel-host info lists the inputs\n"
    "  --set child.NAME=VALUE the same for an input of the child module (--child\n"
    "                         PLUGIN[:MODULE]); its position follows the module's, and its\n"
    "                         tex0 and tex1, unless given here, are the module's (default:\n"
    "                         none)\n"
    "  --child cube|none|PLUGIN[:MODULE]\n"
    "                         what is drawn in the module's child space: the built-in cube,\n"
    "                         nothing, or module class MODULE (default 0) of a plug-in, named\n"
    "                         or given by path as for --plugin, driven as the engine drives\n"
    "                         what is connected to a render input, its position following\n"
    "                         the module's; a module without a render input has no child\n"
    "                         space and gets no child (default cube)\n"
    "  --out DIR              write the frames as DIR/frame-0000.png, ... (made if missing;\n"
    "                         default: out when none of --sheet, --video, --y4m is given);\n"
    "                         frame files this run writes are overwritten; a frame file in\n"
    "                         DIR of a run with another --frames refuses the run before the\n"
    "                         first frame, unless --clean-out\n"
    "  -y, --overwrite        replace files that are already at the names of --sheet,\n"
    "                         --video, --y4m and --progress (default -n: such a file refuses\n"
    "                         the run before the first frame, naming it)\n"
    "  -n                     never replace a file (the default)\n"
    "  --clean-out            remove from the --out folder the frame files of runs with\n"
    "                         another --frames, after the last frame; a line on standard\n"
    "                         error says how many (default: such files refuse the run)\n"
    "  --sheet FILE.png       write a contact sheet of up to 16 evenly spaced frames, as PNG\n"
    "                         (the name must end in .png; default: none)\n"
    "  --video FILE           write a video with ffmpeg, FILE's extension picking the format;\n"
    "                         checked with ffmpeg before the first frame (default: none)\n"
    "  --y4m FILE|-           write a YUV4MPEG2 stream, '-' for standard output, which\n"
    "                         ffmpeg and players read as it is (| ffmpeg -i - out.mp4,\n"
    "                         | mpv -): BT.601 matrix, limited range (XCOLORRANGE=LIMITED),\n"
    "                         --fps frames a second; with '-' everything else qel-host would\n"
    "                         print goes to standard error; '-' on a terminal is refused;\n"
    "                         a FIFO is waited for until it has a reader, or a stop signal\n"
    "                         ends the wait (default: none)\n"
    "  --y4m-chroma 420|444   the stream's chroma layout: 420 (C420jpeg, centred 2x2\n"
    "                         means; what every player takes) or 444 (C444, full colour\n"
    "                         detail) (default 420)\n"
    "  --threads N            threads encoding the PNG files, 1 to 256 (default: a quarter\n"
    "                         of the CPUs this process may run on, as taskset or a container\n"
    "                         allows, and one more, at least 2; fewer for frames of many\n"
    "                         megapixels); the software rasteriser's own threads follow\n"
    "                         LP_NUM_THREADS\n"
    "  --memory-limit MIB     data memory the process rendering may take, in MiB, as\n"
    "                         RLIMIT_DATA counts it (ffmpeg, started by it, has the same\n"
    "                         limit of its own); named when it stops the run; 0: no limit\n"
    "                         (default 0)\n"
    "  --time                 also print how long the run took and where the time went\n"
    "  --quiet, -q            no progress line and no closing line with the frames, the time\n"
    "                         and the rate; notes and errors still show. Without --quiet\n"
    "                         they show when standard error is a terminal\n"
    "  --progress FILE|-      also write the progress for programs to FILE ('-': standard\n"
    "                         output), every half second and at the end: blocks of lines\n"
    "                         frame=, total_frames=, fps=, elapsed_seconds=,\n"
    "                         remaining_seconds=, each closed by progress=continue, the\n"
    "                         last by progress=end (default: none)\n"
    "  --help, -h             print this text and exit\n"
    "\n"
    "The same command writes the same PNG bytes on the same machine. Files appear whole:\n"
    "each is written under a temporary name and renamed when complete (a link at the name\n"
    "is replaced, its target left alone); a FIFO, a device, /dev/stdout or /dev/fd/N is\n"
    "written in place. The frame files in the --out folder are those of one run, the one\n"
    "--frames describes: a file named frame-NNNN.png there that is not one of its frames\n"
    "(left by a run of another length) refuses the run, naming how many there are, or is\n"
    "removed with --clean-out. Pieces of one run (--range) share a folder. Only --out makes\n"
    "its folder: a missing folder of --sheet, --video or --y4m refuses the run. The tunnel\n"
    "module writes foobar.txt into the current folder when it is prepared: one line,\n"
    "\"init run\", its sign that it was initialised.\n"
    "\n"
    "SIGINT, SIGTERM or SIGHUP stops the run after the frame in progress, and a --video holds\n"
    "the frames so far; a second one ends the process at once, by that signal, with a line\n"
    "naming the plug-in call it was in. A plug-in call that throws, a plug-in that calls\n"
    "exit() or _exit(), crashes or aborts, fails the run with a line naming the call (and\n"
    "the signal); the frame files written are named after it. The plug-in runs in a process\n"
    "of its own that qel-host watches; the processes a plug-in starts are ended when the run\n"
    "ends, before ffmpeg is waited for.\n"
    "\n"
    "Exit codes: 0 all written, 1 a failure while working (plug-in, spec texts, texture\n"
    "files, output folders, frame files of another run in --out, GL, ffmpeg, the y4m\n"
    "stream's reader quitting, a stop by signal), 2 bad usage.\n";

namespace {

// Bounds each side by itself, not the area. At four bytes a pixel, a frame of 16384x16384 would
// take 1 GiB, and three framebuffers are in use at a time.
constexpr int max_side = 16384;
constexpr long long max_fps = 240;
constexpr long long max_encoder_threads = 256;
// The bound is 2^30 MiB, which is 2^50 bytes: the number fits a 32-bit long, so the cast in
// parse() loses nothing, and the limit in bytes still fits 64 bits.
constexpr long long most_memory_limit_mib = 1LL << 30;
// Relative, so it lies in the folder the command is started from.
constexpr char default_out_dir[] = "out";

// A name that says PNG: the contact sheet is written as PNG whatever the name.
bool png_name(const std::string& path)
{
    // The extension starts at the last dot of the file name: sheet.PNG gives .PNG, sheet.png.bak
    // gives .bak. A file named just .png has no extension by the library's rule, so it is turned
    // down too.
    const std::string extension = std::filesystem::path(path).extension().string();
    // Four characters with the dot counted. A name without an extension gives an empty string and
    // ends here.
    if (extension.size() != 4)
        return false;
    std::string lower;
    // The cast is needed because tolower is undefined for negative values other than EOF, and the
    // bytes of a non-ASCII name are negative where char is signed.
    for (const char c : extension)
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    return lower == ".png";
}

// Walks the line once, offering each option name to a chain of branches. The helpers that are
// given the line return false for a name that is not theirs, so the next branch gets it. Where an
// option is stored by plain assignment, a later one replaces an earlier one. The checks have no
// return after them and count on fail_usage() not coming back. help is an out parameter; when it
// comes back true, the returned options are not settled and must not be rendered.
qel_render_options parse(const std::vector<std::string>& args, bool& help)
{
    qel_render_options options;
    // Defaults go in before the loop, so that what the line gives replaces them.
    options.inputs.positions = {qel_tunnel_first_position, qel_tunnel_last_position};
    options.inputs.trans_position = qel_tunnel_trans_position;
    qel_command_line line("render", args, qel_render_help);
    qel_plugin_options plugin_options;
    qel_fit_option fit;
    // The default count and an explicit --frames of the same number look alike in options.frames.
    // This flag tells them apart, which matters because --frames and --duration exclude each
    // other.
    bool frames_given = false;
    help = false;
    // A branch has to consume its option with take_flag() or take_value(), or hand the line to a
    // helper that does. Otherwise the loop would meet the same option again.
    while (!line.done()) {
        if (!line.at_option())
            fail_usage("render takes no argument " + line.take_positional() + " (see qel-host render --help)");
        const std::string name = line.option_name();
        // Help does not end the loop. The options after it are still parsed, so a bad value
        // further on is reported as bad usage instead of the text being printed.
        if (name == "--help" || name == "-h") {
            line.take_flag();
            help = true;
        } else if (name == "--time") {
            line.take_flag();
            options.time = true;
        } else if (name == "--quiet" || name == "-q") {
            line.take_flag();
            options.progress.quiet = true;
        } else if (name == "--progress") {
            options.progress.log = line.take_value();
            if (options.progress.log.empty())
                fail_usage("--progress: the path is empty");
        } else if (fit.take(line, name) || options.flight.take(line, name)) {
        } else if (qel_take_overwrite_option(name, options.overwrite)) {
            // The helper was given the name but not the line, so the flag is consumed here. The
            // helpers that take the line do this themselves, which is why their branches are
            // empty.
            line.take_flag();
        } else if (name == qel_clean_out_option) {
            // Recorded for now. Whether there is a folder to clean is known after the loop, since
            // --out may still follow.
            line.take_flag();
            options.clean_out = true;
        } else if (plugin_options.take(line, name, options.scene)) {
        } else if (options.inputs.take(line, name)) {
        } else if (name == "--size") {
            // The parser returns both sides together and tie spreads them over the two fields,
            // each held to max_side.
            std::tie(options.width, options.height) = qel_parse_size(name, line.take_value(), max_side);
        } else if (name == "--frames") {
            options.frames = qel_parse_integer(name, line.take_value(), 1, qel_most_frames);
            frames_given = true;
        } else if (name == "--memory-limit") {
            // Zero is let through because it means no limit, unlike --frames and --threads, which
            // start at 1.
            options.memory_limit_mib = long(qel_parse_integer(name, line.take_value(), 0, most_memory_limit_mib));
        } else if (name == "--threads") {
            options.encoder_threads = int(qel_parse_integer(name, line.take_value(), 1, max_encoder_threads));
        } else if (name == "--fps") {
            options.fps = qel_parse_frame_rate(name, line.take_value(), max_fps);
            // Kept beside the rate because an explicit --fps equal to the default could not be
            // told from none, and the note about an idle --fps is meant for a rate the user typed.
            options.fps_given = true;
        } else if (plugin_options.take_child(line, name, options.scene)) {
            // Lets the closing note about a module without a render input speak up for a child the
            // user asked for and stay silent about the default cube.
            options.child_asked = true;
        } else if (name == "--range") {
            // The text is kept with the parsed range because the check against the run's length
            // comes later: --range 60:119 may stand before the --frames it has to fit, and
            // qel_frames_to_render() gets both.
            options.range_text = line.take_value();
            options.range = qel_parse_frame_range(name, options.range_text, qel_most_frames);
        } else if (name == "--y4m-chroma") {
            const std::string layout = line.take_value();
            if (layout != "420" && layout != "444")
                fail_usage("--y4m-chroma " + layout + ": the chroma layout is 420 or 444");
            // The check above leaves two possible values, so whatever is not 444 is 420.
            options.y4m_chroma = layout == "444" ? qel_chroma_layout::c444 : qel_chroma_layout::c420;
        } else if (name == "--out" || name == "--sheet" || name == "--video" || name == "--y4m") {
            std::string path = line.take_value();
            // An empty path in the options means that the output was not asked for. Without this
            // check, --sheet "" would silently count as no sheet, and could even bring in the
            // default folder.
            if (path.empty())
                fail_usage(name + ": the path is empty");
            (name == "--out"     ? options.out_dir
             : name == "--sheet" ? options.sheet
             : name == "--video" ? options.video
                                 : options.y4m) = std::move(path);
        } else {
            // Has to stay last, after each helper has declined the name. A new option goes above
            // it.
            line.unknown_option();
        }
    }
    // Filled in before the --clean-out check below, and that order matters: --clean-out with no
    // output option cleans ./out, while --clean-out with just --sheet leaves out_dir empty and is
    // refused.
    if (options.out_dir.empty() && options.sheet.empty() && options.video.empty() && options.y4m.empty())
        options.out_dir = default_out_dir;
    // Returns before the checks that compare options, so that asking for help along with an
    // incomplete or contradictory set still prints the text.
    if (help)
        return options;
    options.fit = fit.fit;
    // Copied after the loop because -y may come after --progress on the line.
    options.progress.overwrite = options.overwrite;
    // Needs the final --fps, so it waits for the end of the loop: --duration 10 at 30000/1001 is
    // 299.7 frames, rounded to 300. From here on options.frames is the length of the whole run,
    // which the range check, the file names and the report all use.
    options.frames = options.flight.frames(options.frames, frames_given, options.fps.value(), qel_most_frames);
    // With --duration or --speed, --fps counts the run's time: it has something to do
    // whatever the outputs.
    options.fps_given = options.fps_given && !options.flight.uses_fps();
    if (options.clean_out && options.out_dir.empty())
        fail_usage(std::string(qel_clean_out_option) + " cleans the --out folder, and no --out is given");
    if (!options.sheet.empty() && !png_name(options.sheet))
        fail_usage("--sheet " + options.sheet + ": the contact sheet is written as PNG; give a name ending in .png");
    // A null range stands for the whole run. The result keeps the run's own numbering: --frames
    // 120 with --range 60:119 gives first 60 and last 119, both included, so 60 frames.
    options.rendered = qel_frames_to_render(options.range ? &*options.range : nullptr, options.range_text, options.frames);
    // As encoders refuse to: the frames would go over the screen as bytes.
    if (options.y4m == "-" && ::isatty(STDOUT_FILENO) == 1)
        fail_usage("--y4m -: standard output is a terminal, and the stream is binary; pipe it into a reader "
                   "(| ffmpeg -i - out.mp4, | mpv -) or give a file");
    // Lines of text between the frames would break the binary stream. Either option may still use
    // standard output by itself.
    if (options.progress.log == "-" && options.y4m == "-")
        fail_usage("--progress - with --y4m -: both would write to standard output; give --progress a file");
    if (options.range && !options.sheet.empty())
        fail_usage("--sheet with --range: a contact sheet shows the whole run; make it from a run without --range");
    // Names are looked up after the loop, when every --plugin-dir on the line is known, including
    // one given after --plugin. Being last, the lookup is not reached by a line that one of the
    // checks above refuses.
    plugin_options.locate_plugins(options.scene);
    return options;
}

// Called for a run that went through to its end. It writes to standard output, so with --y4m - it
// depends on the run having claimed that output for the stream first; otherwise these lines would
// land among the frames.
void report(const qel_render_options& options, std::int64_t frames)
{
    // Names count from the first frame rendered, not from 0. With --frames 120 --range 60:119,
    // first is 60 and frames is 60, so the last name is that of frame 60 + 60 - 1 = 119.
    const std::int64_t first = options.rendered.first;
    if (!options.out_dir.empty()) {
        // The file name takes the whole run's length with the frame number, because the digits
        // depend on that length. Passing the number of frames rendered could give a range run
        // names that do not match the files of its sister pieces.
        std::cout << "frames: " << frames << (frames == 1 ? " PNG file in " : " PNG files in ") << options.out_dir
                  << "/ (" << qel_frame_file_name(first, options.frames);
        if (frames > 1)
            std::cout << " to " << qel_frame_file_name(first + frames - 1, options.frames);
        std::cout << ")\n";
    }
    if (!options.sheet.empty())
        std::cout << "contact sheet: " << options.sheet << "\n";
    if (!options.video.empty()) {
        // An empty note means there is nothing to say about the size, and the brackets are then
        // left out.
        const std::string note = qel_video_pipe::size_note(options.video, options.width, options.height);
        std::cout << "video: " << options.video << (note.empty() ? "" : " (" + note + ")") << "\n";
    }
    if (!options.y4m.empty())
        std::cout << "y4m stream: " << (options.y4m == "-" ? std::string("standard output") : options.y4m) << ", "
                  << frames << (frames == 1 ? " frame, " : " frames, ")
                  << (options.y4m_chroma == qel_chroma_layout::c444 ? "4:4:4" : "4:2:0")
                  << ", BT.601, limited range\n";
}

// Before the first frame: what the options ask that will not show.
void say_setup_notes(const qel_render_options& options, qel_scene& scene, const qel_float_range& positions)
{
    // parse() has already cleared fps_given where --duration or --speed counts in this rate, so
    // the outputs are all that is left to ask about. A run with --sheet and --fps 25 alone gets
    // the note.
    if (options.fps_given && options.video.empty() && options.y4m.empty())
        std::cerr << "qel-host: note: --fps " << options.fps.text() << " has nothing to do without --video or --y4m\n";
    // Reads the loaded module's descriptor, so this must run after load(). The tube's limits mean
    // something for the tunnel module alone; positions of another module are passed over. By those
    // limits, 1:61 stays inside and 1:100 leaves the tube.
    if (scene.has_input(qel_position_input) && qel_is_tunnel_module(qel_to_string(scene.session().descriptor().module_path))) {
        // A --speed flight keeps to the tube past its end: only a start outside it is seen.
        const std::string note = options.flight.speed ? qel_tube_positions_note(positions.from, positions.from)
                                                      : qel_tube_positions_note(positions.from, positions.to);
        if (!note.empty())
            std::cerr << "qel-host: note: " << note << "\n";
    }
}

// After the last frame: what the module and its child did not draw.
void say_closing_notes(const qel_render_options& options, const qel_render_summary& run)
{
    if (run.not_drawn > 0)
        std::cerr << "qel-host: note: " << run.module_label << " drew nothing in " << run.not_drawn << " of "
                  << run.rendered << " frames (its render output stayed 0)\n";
    // All three must hold: a child was asked for, it was not none, and the module offers no place
    // for it.
    if (options.child_asked && options.scene.child != qel_child_kind::none && !run.has_child_space)
        std::cerr << "qel-host: note: " << run.module_label << " has no render input, so no child was drawn ("
                  << options.scene.child_label << ")\n";
    // Measured against the frames the module itself drew, since the child appears through it. With
    // 120 rendered, 20 of them empty and 5 without the child, the note says 5 of 100.
    if (run.child_not_drawn > 0)
        std::cerr << "qel-host: note: the child " << run.child_label << " drew nothing in " << run.child_not_drawn
                  << " of " << run.rendered - run.not_drawn
                  << " frames it was drawn in (its render output stayed 0)\n";
}

// The first signal keeps the frames so far: those in --out, and a video of them (ffmpeg's
// input closed, as a user's 'q' ends it). The sheet is not written: its tiles are spread over
// the whole run, and most of them would be frames never rendered.
[[noreturn]] void fail_stopped(const qel_render_options& options, qel_render_run& run)
{
    // Built before fail_runtime(), which does not return: the video has to be closed and kept
    // first, and its text, empty when there is none, goes into the message. With --out the message
    // sums up the files written; without it, it gives the number of frames rendered, as in "after
    // 42 frames".
    const std::int64_t rendered = run.rendered();
    const std::string video = run.keep_interrupted_video();
    fail_runtime("stopped by signal " + std::to_string(run.stop_signal())
                 + (options.out_dir.empty() ? " after " + std::to_string(rendered) + " frames"
                                            : ": " + run.outputs().written().summary(options.out_dir))
                 + (video.empty() ? "; no sheet or video was written" : "; " + video + "; no sheet was written"));
}

// Returns qel_exit_ok or not at all; other endings go through the failure helpers. The guard is
// declared before the run and is therefore destroyed after it, so an exit() made while the run is
// being torn down still counts as a failure.
int render(const qel_render_options& options)
{
    // Until the run is over, an exit() from the plug-in ends the process with a failure.
    const qel_unfinished_run_guard unfinished;
    // The watched worker's supervisor names the limit, and from the first frame on the frame
    // files written, however the run ends.
    qel_watch_limit_memory(options.memory_limit_mib);

    // outputs
    // Refused before anything is loaded: --video without ffmpeg, a --y4m that cannot be
    // opened. The stream opens first: with '-' it claims standard output before anything
    // could print to it.
    qel_render_run run(options);

    // build
    // The context is made on a thread of its own while the plug-in loads. Everything else
    // that can be refused without rendering is refused before the first frame, in this order:
    // the plug-in and its spec texts, the inputs and texture files, then the output folders,
    // frame files of another run and ffmpeg's word on the video.
    run.load();
    // Comes after load(), so a plug-in that cannot be used is reported before any complaint about
    // the folders.
    run.check_outputs();
    // Placed between the checks and the start: the scene is loaded by now, and a run refused by
    // the checks prints no notes about a picture that nobody will see.
    say_setup_notes(options, run.scene(), run.positions());
    run.start();
    // Told after start(), so that a run which fails earlier is not described by frame files it had
    // no chance to write.
    if (!options.out_dir.empty())
        qel_watch_note_frames_folder(options.out_dir);
    // Counts the frames of this process, not of the whole run: for --range 60:119 out of 120 the
    // total is 60.
    qel_run_progress progress(options.rendered.count(), options.progress);

    // frames
    const qel_frame_range& frames = options.rendered;
    // i is the frame's number in the whole run, which is what fixes its position and file name,
    // and last is included. going() is asked before each frame, so a stop lets the current one
    // finish. A stopped run leaves the loop the same way as a full one and goes through the drain
    // and finish steps below.
    for (std::int64_t i = frames.first; i <= frames.last && run.going(); ++i) {
        run.render_frame(i);
        // The count comes from the run and not from i, which starts at first and would overstate
        // the progress of a range run.
        progress.update(run.rendered());
    }

    // drain
    run.drain();
    // After the drain, because frames are read back while later ones are drawn, so the last few
    // can still be under way when the loop ends.
    progress.finish();

    // finish
    const qel_render_summary& summary = run.finish_gl();
    // Done for a stopped run too, before the stop is looked at, so that fail_stopped() sums up the
    // files after this step and not in the middle of it.
    run.finish_outputs();
    // Whatever else ends the run, once asked to, the folder holds no frame files of a run of
    // another length.
    if (options.clean_out) {
        // A run that fails before this point leaves the other run's files where they were. The
        // text is empty when there is nothing to tell.
        const std::string note = run.clean_out();
        if (!note.empty())
            std::cerr << "qel-host: " << note << "\n";
    }
    // fail_stopped() does not return, so complete() and everything after it belong to runs that
    // were not stopped.
    if (run.stopped())
        fail_stopped(options, run);
    run.complete();

    // notes
    say_closing_notes(options, summary);
    // Last but for the timing, so that the sheet, video and stream are named once complete() has
    // come back. The count is the one the run kept, not the one asked for.
    report(options, summary.rendered);
    if (options.time)
        std::cout << run.timing_summary();
    return qel_exit_ok;
}

} // namespace

// The whole line is parsed and checked before anything is loaded, and help ends here with success.
// The options live in this function until render() returns, so the run built from them can refer
// to them throughout.
int qel_command_render(const std::vector<std::string>& args)
{
    bool help = false;
    const qel_render_options options = parse(args, help);
    if (help) {
        std::cout << qel_render_help;
        return qel_exit_ok;
    }
    return render(options);
}
