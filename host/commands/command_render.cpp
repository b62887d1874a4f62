// qel-host render: drives a module headless over a run of frames and writes them as PNG
// files, a contact sheet and a video.
//
// Rendering stays on this thread. Frames are drawn into three framebuffers in turn and read
// back while the next ones are drawn: through a ring of pixel buffers on a GPU, by a thread
// with a context of its own on a software rasteriser. PNG encoding and the video feed run on their
// own threads, so a frame's output overlaps the rendering of the next ones.
#include "commands/commands.h"

#include "commands/command_line.h"
#include "commands/fit_option.h"
#include "commands/flight_time.h"
#include "commands/frame_range.h"
#include "output/contact_sheet.h"
#include "gl/frame_targets.h"
#include "output/frame_workers.h"
#include "gl/headless_gl.h"
#include "command_failure.h"
#include "scene/module_scene.h"
#include "tunnel_defaults.h"
#include "commands/option_values.h"
#include "output/output_folders.h"
#include "gl/pixel_readback.h"
#include "commands/plugin_options.h"
#include "output/png_output.h"
#include "output/render_stop.h"
#include "output/unfinished_run.h"
#include "output/run_progress.h"
#include "output/run_timing.h"
#include "output/video_pipe.h"
#include "commands/input_options.h"
#include "commands/tube_positions.h"
#include "gl/centred_square.h"
#include "loading/text_string.h"
#include "output/frame_files.h"
#include "output/written_frames.h"
#include "output/y4m_stream.h"

#include <GL/gl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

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
    "                         its overhang is cut off. A square frame is the same under all\n"
    "                         three (default bars)\n"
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
    "  --fps N                frames a second of the video and the y4m stream, and of the\n"
    "                         time --duration and --speed count in, 1 to 240 (default 30);\n"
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
    "                         is refused (default: FROM:TO over the frames)\n"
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
    "SIGINT, SIGTERM or SIGHUP stops the run after the frame in progress; a second one ends\n"
    "the process at once, by that signal, with a line naming the plug-in call it was in. A\n"
    "plug-in call that throws, or a plug-in that calls exit(), fails the run with a line\n"
    "naming the call.\n"
    "\n"
    "Exit codes: 0 all written, 1 a failure while working (plug-in, spec texts, texture\n"
    "files, output folders, frame files of another run in --out, GL, ffmpeg, the y4m\n"
    "stream's reader quitting, a stop by signal), 2 bad usage.\n";

namespace {

constexpr int max_side = 16384;
constexpr long long max_fps = 240;
constexpr long long max_encoder_threads = 256;
constexpr int default_width = 512;
constexpr int default_height = 512;
constexpr long long default_frames = 120;
constexpr long long default_fps = 30;
constexpr char default_out_dir[] = "out";
constexpr char position_input[] = "position";
// Framebuffers drawn into in turn: one being read, one rasterising, one being drawn.
constexpr int frame_target_count = 3;
// Read-back buffers in flight: enough for the GPU to run ahead, few enough to bound memory.
constexpr int readback_ring = 3;
// Frames waiting for an encoder, beyond one per encoder thread, and frames waiting for ffmpeg
// or the y4m stream's reader.
constexpr std::size_t extra_queued_frames = 2;
constexpr std::size_t queued_video_frames = 3;
// Frames in memory are limited to about this many bytes, whatever the number of encoders.
constexpr std::size_t queued_bytes_budget = std::size_t(1) << 30;

struct render_options {
    qel_scene_settings scene;
    int width = default_width;
    int height = default_height;
    long long frames = default_frames;
    long long fps = default_fps;
    std::string out_dir;
    std::string sheet;
    std::string video;
    std::string y4m;
    qel_chroma_layout y4m_chroma = qel_chroma_layout::c420;
    std::optional<qel_frame_range> range;
    std::string range_text;
    qel_frame_range rendered;   // the frames this run renders: the range, or the whole run
    bool child_asked = false;   // --child was given
    bool time = false;
    qel_progress_settings progress;
    bool fps_given = false;
    bool clean_out = false;   // --clean-out: frame files of another run are removed
    qel_fit fit = qel_fit::bars;
    qel_flight_time flight;   // --duration and --speed
    qel_input_options inputs;
    int encoder_threads = 0;   // 0: from the CPUs the process may use
};

// A name that says PNG: the contact sheet is written as PNG whatever the name.
bool png_name(const std::string& path)
{
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension.size() != 4)
        return false;
    std::string lower;
    for (const char c : extension)
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    return lower == ".png";
}

render_options parse(const std::vector<std::string>& args, bool& help)
{
    render_options options;
    options.inputs.positions = {qel_tunnel_first_position, qel_tunnel_last_position};
    options.inputs.trans_position = qel_tunnel_trans_position;
    qel_command_line line("render", args, qel_render_help);
    qel_plugin_options plugin_options;
    qel_fit_option fit;
    bool frames_given = false;
    help = false;
    while (!line.done()) {
        if (!line.at_option())
            fail_usage("render takes no argument " + line.take_positional() + " (see qel-host render --help)");
        const std::string name = line.option_name();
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
        } else if (name == qel_clean_out_option) {
            line.take_flag();
            options.clean_out = true;
        } else if (plugin_options.take(line, name, options.scene)) {
        } else if (options.inputs.take(line, name)) {
        } else if (name == "--size") {
            std::tie(options.width, options.height) = qel_parse_size(name, line.take_value(), max_side);
        } else if (name == "--frames") {
            options.frames = qel_parse_integer(name, line.take_value(), 1, qel_most_frames);
            frames_given = true;
        } else if (name == "--threads") {
            options.encoder_threads = int(qel_parse_integer(name, line.take_value(), 1, max_encoder_threads));
        } else if (name == "--fps") {
            options.fps = qel_parse_integer(name, line.take_value(), 1, max_fps);
            options.fps_given = true;
        } else if (plugin_options.take_child(line, name, options.scene)) {
            options.child_asked = true;
        } else if (name == "--range") {
            options.range_text = line.take_value();
            options.range = qel_parse_frame_range(name, options.range_text, qel_most_frames);
        } else if (name == "--y4m-chroma") {
            const std::string layout = line.take_value();
            if (layout != "420" && layout != "444")
                fail_usage("--y4m-chroma " + layout + ": the chroma layout is 420 or 444");
            options.y4m_chroma = layout == "444" ? qel_chroma_layout::c444 : qel_chroma_layout::c420;
        } else if (name == "--out" || name == "--sheet" || name == "--video" || name == "--y4m") {
            std::string path = line.take_value();
            if (path.empty())
                fail_usage(name + ": the path is empty");
            (name == "--out"     ? options.out_dir
             : name == "--sheet" ? options.sheet
             : name == "--video" ? options.video
                                 : options.y4m) = std::move(path);
        } else {
            line.unknown_option();
        }
    }
    if (options.out_dir.empty() && options.sheet.empty() && options.video.empty() && options.y4m.empty())
        options.out_dir = default_out_dir;
    if (help)
        return options;
    options.fit = fit.fit;
    options.frames = options.flight.frames(options.frames, frames_given, options.fps, qel_most_frames);
    // With --duration or --speed, --fps counts the run's time: it has something to do
    // whatever the outputs.
    options.fps_given = options.fps_given && !options.flight.uses_fps();
    if (options.clean_out && options.out_dir.empty())
        fail_usage(std::string(qel_clean_out_option) + " cleans the --out folder, and no --out is given");
    if (!options.sheet.empty() && !png_name(options.sheet))
        fail_usage("--sheet " + options.sheet + ": the contact sheet is written as PNG; give a name ending in .png");
    options.rendered = qel_frames_to_render(options.range ? &*options.range : nullptr, options.range_text, options.frames);
    // As encoders refuse to: the frames would go over the screen as bytes.
    if (options.y4m == "-" && ::isatty(STDOUT_FILENO) == 1)
        fail_usage("--y4m -: standard output is a terminal, and the stream is binary; pipe it into a reader "
                   "(| ffmpeg -i - out.mp4, | mpv -) or give a file");
    if (options.progress.log == "-" && options.y4m == "-")
        fail_usage("--progress - with --y4m -: both would write to standard output; give --progress a file");
    if (options.range && !options.sheet.empty())
        fail_usage("--sheet with --range: a contact sheet shows the whole run; make it from a run without --range");
    plugin_options.locate_plugins(options.scene);
    return options;
}

std::string frame_path(const std::string& dir, std::int64_t index, long long frames)
{
    return (std::filesystem::path(dir) / qel_frame_file_name(index, frames)).string();
}

// 0 at the first frame, 1 at the last.
double progress_of(const render_options& options, std::int64_t frame)
{
    return options.frames == 1 ? 0.0 : double(frame) / double(options.frames - 1);
}


std::size_t queued_frames_allowed(std::size_t wanted, int width, int height)
{
    const std::size_t frame_bytes = std::size_t(width) * std::size_t(height) * 4;
    return std::max<std::size_t>(1, std::min(wanted, queued_bytes_budget / frame_bytes));
}

// Each encoder thread holds the frame it encodes and buffers of its own for it (the file, up
// to about 0.9 times the frame's bytes, and a band of filtered rows), so by default there are
// no more of them than the memory budget allows.
int encoder_threads(const render_options& options)
{
    if (options.encoder_threads > 0)
        return options.encoder_threads;
    const std::size_t per_encoder = std::size_t(options.width) * std::size_t(options.height) * 4 * 2;
    return int(std::max<std::size_t>(1, std::min(std::size_t(qel_encoder_thread_count()),
                                                 queued_bytes_budget / per_encoder)));
}

// Frames a run usually holds at once: those in flight and about one for each thread that
// takes them, within the memory budget. Read-back makes them before the first frame.
std::size_t frames_usually_held(const render_options& options)
{
    std::size_t takers = 0;
    if (!options.out_dir.empty())
        takers = std::size_t(encoder_threads(options));
    else if (!options.sheet.empty())
        takers = 1;
    if (!options.video.empty() || !options.y4m.empty())
        takers = std::max(takers, queued_video_frames);
    return queued_frames_allowed(std::size_t(frame_target_count) + takers, options.width, options.height);
}

// The outputs of one run, fed with each frame once it is read back.
class frame_outputs {
public:
    // `y4m` (none without --y4m) is opened before the run, so that it is refused before rendering.
    frame_outputs(const render_options& options, const std::string& ffmpeg, std::optional<qel_y4m_stream>& y4m)
        : options_(options), y4m_(y4m), written_(options.rendered.first, options.rendered.last, options.frames)
    {
        if (!options.sheet.empty())
            sheet_.emplace(options.frames, options.width, options.height);
        if (!options.out_dir.empty() || sheet_) {
            const int threads = encoder_threads(options);
            encoders_.emplace(threads, queued_frames_allowed(std::size_t(threads) + extra_queued_frames, options.width,
                                                             options.height),
                              [this](const qel_frame& frame) { encode(frame); });
        }
        if (!options.video.empty()) {
            video_.emplace(ffmpeg, options.video, options.width, options.height, int(options.fps));
            video_feed_.emplace(1, queued_frames_allowed(queued_video_frames, options.width, options.height),
                                [this](const qel_frame& frame) { video_->write(frame); });
        }
        if (y4m_)
            y4m_feed_.emplace(1, queued_frames_allowed(queued_video_frames, options.width, options.height),
                              [this](const qel_frame& frame) { y4m_->write(frame); });
    }

    // False when an output failed; finish() then says why.
    bool take(qel_frame_ptr frame)
    {
        bool fine = true;
        if (video_feed_)
            fine = video_feed_->push(frame) && fine;
        if (y4m_feed_)
            fine = y4m_feed_->push(frame) && fine;
        if (encoders_ && (!options_.out_dir.empty() || sheet_->wants(frame->index)))
            fine = encoders_->push(frame) && fine;
        return fine;
    }

    bool failed() const
    {
        return (encoders_ && encoders_->failed()) || (video_feed_ && video_feed_->failed())
               || (y4m_feed_ && y4m_feed_->failed());
    }

    // Waits until every frame taken is written; throws the first failure of any output.
    void finish_frames()
    {
        if (encoders_)
            encoders_->finish();
        if (video_feed_)
            video_feed_->finish();
        if (y4m_feed_)
            y4m_feed_->finish();
    }

    // After finish_frames: the frame files written.
    const qel_written_frames& written() const { return written_; }

    // After finish_frames: writes the sheet and puts the video in place.
    void complete()
    {
        if (sheet_)
            sheet_->write(options_.sheet);
        if (video_)
            video_->close();
        if (y4m_)
            y4m_->close();
    }

private:
    void encode(const qel_frame& frame)
    {
        if (!options_.out_dir.empty()) {
            qel_write_png(frame_path(options_.out_dir, frame.index, options_.frames), frame.rgba.data(), frame.width,
                          frame.height, true);
            written_.mark(frame.index);
        }
        if (sheet_)
            sheet_->add(frame);
    }

    const render_options& options_;
    std::optional<qel_contact_sheet> sheet_;
    std::optional<qel_video_pipe> video_;
    std::optional<qel_y4m_stream>& y4m_;
    qel_written_frames written_;
    // Declared after what they use, so their threads stop first.
    std::optional<qel_frame_workers> encoders_;
    std::optional<qel_frame_workers> video_feed_;
    std::optional<qel_frame_workers> y4m_feed_;
};

void report(const render_options& options, std::int64_t frames)
{
    const std::int64_t first = options.rendered.first;
    if (!options.out_dir.empty()) {
        std::cout << "frames: " << frames << (frames == 1 ? " PNG file in " : " PNG files in ") << options.out_dir
                  << "/ (" << qel_frame_file_name(first, options.frames);
        if (frames > 1)
            std::cout << " to " << qel_frame_file_name(first + frames - 1, options.frames);
        std::cout << ")\n";
    }
    if (!options.sheet.empty())
        std::cout << "contact sheet: " << options.sheet << "\n";
    if (!options.video.empty())
        std::cout << "video: " << options.video << "\n";
    if (!options.y4m.empty())
        std::cout << "y4m stream: " << (options.y4m == "-" ? std::string("standard output") : options.y4m) << ", "
                  << frames << (frames == 1 ? " frame, " : " frames, ")
                  << (options.y4m_chroma == qel_chroma_layout::c444 ? "4:4:4" : "4:2:0")
                  << ", BT.601, limited range\n";
}

int render(const render_options& options)
{
    // Until the run is over, an exit() from the plug-in ends the process with a failure.
    const qel_unfinished_run_guard unfinished;
    qel_run_timing timing;
    std::string ffmpeg;
    if (!options.video.empty()) {
        ffmpeg = qel_video_pipe::find_ffmpeg();
        if (ffmpeg.empty())
            fail_runtime("--video " + options.video + ": ffmpeg is not installed (on Debian: apt-get install "
                         "ffmpeg); nothing was rendered");
    }
    // The --out folder, when made here, goes if the run fails, after everything put in it.
    qel_output_folders folders;
    // Opened first: with '-' it claims standard output before anything could print to it.
    std::optional<qel_y4m_stream> y4m;
    if (!options.y4m.empty()) {
        qel_require_output_folder(options.y4m, "--y4m");
        y4m.emplace(options.y4m, options.width, options.height, int(options.fps), options.y4m_chroma);
    }
    // Declared before the rest so that it goes after: everything below needs the context until
    // the last frame is read back, when the GL side goes early (see below).
    std::optional<qel_headless_gl> gl_holder(std::in_place);
    qel_headless_gl& gl = *gl_holder;
    // The frames go to the targets below: a context alone, made while the plug-in is loaded
    // and the outputs are checked.
    gl.begin_create();
    // Everything that can be refused without rendering is refused before the first frame:
    // the plug-in and its spec texts, the texture files, then the output folders.
    std::optional<qel_scene> scene_holder(std::in_place, options.scene);
    qel_scene& scene = *scene_holder;
    std::vector<qel_input_value> inputs = options.inputs.resolve(scene);
    // With --speed, the position is set each frame at its time; the speed sets where it ends.
    const qel_float_range positions = options.flight.positions(inputs, options.frames, options.fps);
    const bool at_speed = options.flight.speed && scene.has_input(position_input);
    scene.set_inputs(std::move(inputs));
    folders.make(options.out_dir, "--out");
    if (!options.out_dir.empty() && !options.clean_out)
        qel_refuse_other_run_frames(options.out_dir, options.frames);
    qel_require_output_folder(options.sheet, "--sheet");
    qel_require_output_folder(options.video, "--video");
    if (!options.video.empty())
        qel_video_pipe::check(ffmpeg, options.video, options.width, options.height, int(options.fps));
    if (options.fps_given && options.video.empty() && options.y4m.empty())
        std::cerr << "qel-host: note: --fps " << options.fps << " has nothing to do without --video or --y4m\n";
    if (scene.has_input("position") && qel_is_tunnel_module(qel_to_string(scene.session().descriptor().module_path))) {
        const std::string note = qel_tube_positions_note(positions.from, positions.to);
        if (!note.empty())
            std::cerr << "qel-host: note: " << note << "\n";
    }

    try {
        gl.finish_create();
    } catch (const qel_failure& failure) {
        fail_runtime(std::string("no headless GL context: ") + failure.what(), failure.kind());
    }
    // Declared before read-back, whose thread may fill it: it outlives that thread.
    std::vector<std::uint32_t> renderbuffers;
    // Made first, so that its thread makes its context, the first frame's renderbuffers and
    // the run's frames while the textures and prepare take the rendering thread.
    std::optional<qel_pixel_readback> readback_holder(std::in_place, options.width, options.height, readback_ring, gl,
                                                      frame_target_count);
    qel_pixel_readback& readback = *readback_holder;
    readback.make_frames_ahead(frames_usually_held(options));
    readback.begin_shared_work([&renderbuffers, &options] {
        renderbuffers = qel_frame_targets::make_renderbuffers(options.width, options.height, 1);
    });
    qel_render_stop stop;
    // prepare sees the frames' viewport, as it did with their framebuffer bound.
    glViewport(0, 0, options.width, options.height);
    // Where --fit puts the picture; the scene's clear, unbounded by the viewport with the
    // scissor test off, makes bars black.
    const qel_viewport picture = qel_fit_viewport(options.width, options.height, options.fit);
    glDisable(GL_SCISSOR_TEST);
    scene.start();
    readback.finish_shared_work();
    // The other targets' renderbuffers are made as each is first drawn into, while the
    // frames before it render.
    std::optional<qel_frame_targets> targets_holder(std::in_place, options.width, options.height,
                                                    std::move(renderbuffers), frame_target_count);
    qel_frame_targets& targets = *targets_holder;
    frame_outputs outputs(options, ffmpeg, y4m);
    qel_run_progress bar(options.rendered.count(), options.progress);

    std::int64_t rendered = 0;
    std::int64_t not_drawn = 0;
    bool outputs_fine = true;
    const auto read_back = [&](std::int64_t index) {
        timing.switch_to(qel_run_timing::reading_back);
        targets.read_from(index);
        auto done = readback.submit(index);
        timing.switch_to(qel_run_timing::handing_over);
        if (done)
            outputs_fine = outputs.take(std::move(done)) && outputs_fine;
    };
    const qel_frame_range& frames = options.rendered;
    for (std::int64_t i = frames.first; i <= frames.last && outputs_fine && !stop.requested(); ++i) {
        timing.switch_to(qel_run_timing::drawing);
        targets.draw_into(i);
        glViewport(picture.x, picture.y, picture.width, picture.height);
        if (at_speed)
            scene.set_number(position_input, qel_speed_position(positions.from, *options.flight.speed, i, options.fps));
        if (!scene.draw(progress_of(options, i)))
            ++not_drawn;
        ++rendered;
        read_back(i);
        bar.update(rendered);
    }
    for (;;) {
        timing.switch_to(qel_run_timing::reading_back);
        auto done = readback.take();
        timing.switch_to(qel_run_timing::handing_over);
        if (!done)
            break;
        outputs_fine = outputs_fine && outputs.take(std::move(done));
    }
    bar.finish();
    timing.switch_to(qel_run_timing::finishing);
    // Every frame is read back and the frames still queued for the outputs are in memory:
    // nothing needs GL any more. Taking the module, the textures, the framebuffers and the
    // context down now overlaps with the encoding of the last frames instead of following it.
    const std::string module_label = scene.session().label();
    const bool no_child_space = !scene.has_child_space();
    std::string child_label;
    std::int64_t child_frames_not_drawn = 0;
    if (qel_child_module* child = scene.child_module(); child != nullptr) {
        child_label = child->session().label();
        child_frames_not_drawn = child->frames_not_drawn();
    }
    readback_holder.reset();
    targets_holder.reset();
    scene_holder.reset();
    gl_holder.reset();
    try {
        outputs.finish_frames();
    } catch (const qel_failure&) {
        // A stop reaches ffmpeg too; the stop is the news, not the broken pipe.
        if (!stop.requested())
            throw;
    }
    // Whatever else ends the run, once asked to, the folder holds no frame files of a run of
    // another length.
    if (options.clean_out) {
        const std::string note =
            qel_stale_frames_note(qel_remove_stale_frames(options.out_dir, options.frames), options.out_dir);
        if (!note.empty())
            std::cerr << "qel-host: " << note << "\n";
    }
    if (stop.requested())
        fail_runtime("stopped by signal " + std::to_string(stop.signal_number())
                     + (options.out_dir.empty() ? " after " + std::to_string(rendered) + " frames"
                                                : ": " + outputs.written().summary(options.out_dir))
                     + "; no sheet or video was written");
    outputs.complete();
    folders.keep();
    if (not_drawn > 0)
        std::cerr << "qel-host: note: " << module_label << " drew nothing in " << not_drawn << " of "
                  << rendered << " frames (its render output stayed 0)\n";
    if (options.child_asked && options.scene.child != qel_child_kind::none && no_child_space)
        std::cerr << "qel-host: note: " << module_label << " has no render input, so no child was drawn ("
                  << options.scene.child_label << ")\n";
    if (child_frames_not_drawn > 0)
        std::cerr << "qel-host: note: the child " << child_label << " drew nothing in " << child_frames_not_drawn
                  << " of " << rendered - not_drawn << " frames it was drawn in (its render output stayed 0)\n";
    report(options, rendered);
    if (options.time)
        std::cout << timing.summary(rendered);
    return qel_exit_ok;
}

} // namespace

int qel_command_render(const std::vector<std::string>& args)
{
    bool help = false;
    const render_options options = parse(args, help);
    if (help) {
        std::cout << qel_render_help;
        return qel_exit_ok;
    }
    return render(options);
}
