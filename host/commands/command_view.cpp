// SPDX-License-Identifier: MIT
// qel-host view: flies through a module live in a window on the user's display, with the
// same plug-in loading, driving, textures and child as render; the keys change the flight.
//
// With --frames the run is a fixed number of frames with a fixed time step, so that the
// picture a --screenshot catches depends on the frame count, not on how fast the machine is.
#include "commands/commands.h"

#include "commands/command_line.h"
#include "commands/fit_option.h"
#include "commands/flight_time.h"
#include "command_failure.h"
#include "output/output_claims.h"
#include "scene/module_scene.h"
#include "engine_conventions.h"
#include "commands/option_values.h"
#include "gl/pixel_readback.h"
#include "commands/plugin_options.h"
#include "output/png_output.h"
#include "view/hud.h"
#include "view/live_inputs.h"
#include "view/osc_apply.h"
#include "view/osc_receiver.h"
#include "view/plugin_watch.h"
#include "view/view_reload.h"
#include "view/view_controls.h"
#include "view/view_window.h"
#include "commands/input_options.h"
#include "output/render_stop.h"
#include "output/unfinished_run.h"

#include <GL/gl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>

const char qel_view_help[] =
    "usage: qel-host view [options]\n"
    "\n"
    "Opens a window on the display (DISPLAY or WAYLAND_DISPLAY) and flies through a module\n"
    "live, drawn as render draws it, the square picture put into the window as --fit says.\n"
    "\n"
    "  --plugin NAME|PATH     the plug-in: a name looked up in the search path, or a path when\n"
    "                         it holds a '/' (default: render.dorvalen.tunnel)\n"
    "  --plugin-dir DIR       look for plug-ins in DIR before QEL_PLUGIN_PATH and qel-host's\n"
    "                         own folder; repeatable, searched in order (default: none)\n"
    "  --module N             module class to show (default 0)\n"
    "  --size WxH             window size at the start, 1 to 16384 a side, and the size it\n"
    "                         comes back to from fullscreen (default 720x720)\n"
    "  --fullscreen           start fullscreen, at the monitor's own resolution; the f key\n"
    "                         switches (default: in a window)\n"
    "  --monitor N            the monitor fullscreen goes to, counted from 1, the primary\n"
    "                         first; a window starts centred on it (default: the monitor the\n"
    "                         window is on)\n"
    "  --fit bars|stretch|crop\n"
    "                         how the square picture goes into a window that is not square,\n"
    "                         as for render: bars, between black bars; stretch, stretched to\n"
    "                         the window; crop, filling it with its overhang cut off (default\n"
    "                         crop)\n"
    "  --stretch              short for --fit stretch\n"
    "  --flight wrap|bounce|stop\n"
    "                         what the flight does past the tube's end, as for render and as\n"
    "                         the frei0r bridges and the OBS source do: wrap, start again\n"
    "                         where it started; bounce, fly back, to and fro; stop, stay at\n"
    "                         the end (default wrap)\n"
    "  --frames N             draw N frames, 1 to 100000, then quit; time then moves 1/60 s\n"
    "                         a frame whatever the real frame rate (default: until quit)\n"
    "  -y, --overwrite        let --screenshot replace a file at its name (default -n:\n"
    "                         such a file refuses the run)\n"
    "  --screenshot FILE.png  with --frames: write the window's last frame to FILE.png,\n"
    "                         whole or not at all; the name must end in .png (default: none)\n"
    "  --trans-position V     the trans_position input at the start, where the child sits\n"
    "                         ahead of the camera (default 0.1, as render; the keys move it)\n"
    "  --tex0 FILE            PNG for the tex0 input (default: built-in colour pattern)\n"
    "  --tex1 FILE            PNG for the tex1 input (default: built-in stripes)\n"
    "  --child cube|none|PLUGIN[:MODULE]\n"
    "                         what is drawn in the module's child space at the start: the\n"
    "                         built-in cube, nothing, or module class MODULE (default 0) of\n"
    "                         a plug-in, as for render (default cube; the c key switches it\n"
    "                         off and on)\n"
    "  --set NAME=VALUE       an input of the module, by its type, as for render: a float\n"
    "                         or int held at VALUE, a float3 at X,Y,Z, a float4 at X,Y,Z,W,\n"
    "                         a texture given a PNG file (NAME=FILE.png); FROM:TO animates\n"
    "                         a number over the --frames frames (and needs them);\n"
    "                         repeatable (default: none); position is the flight's, moved\n"
    "                         by the keys\n"
    "  --set child.NAME=VALUE the same for an input of the child module (--child\n"
    "                         PLUGIN[:MODULE]) (default: none)\n"
    "  --osc PORT             take Open Sound Control messages on UDP port PORT (every\n"
    "                         interface; 0: a free port), each input of the module and of\n"
    "                         the child module by its name (/qel/NAME, /qel/child.NAME) and\n"
    "                         the flight's own; the port is said on standard output once the\n"
    "                         first frame can be drawn; a message refused is a line on\n"
    "                         standard error (default: none)\n"
    "  --watch                reload the plug-in (and the child module's, --child PLUGIN)\n"
    "                         when a rebuild replaces its file, keeping the window, the\n"
    "                         flight and every input's value; a new build is tried first in\n"
    "                         a process of its own, and one that does not load, throws,\n"
    "                         crashes, hangs (10 s) or has other inputs leaves the running\n"
    "                         one, saying why on standard error and in the title (default:\n"
    "                         off)\n"
    "  --hud                  draw the frame rate, the position, the speed and every input's\n"
    "                         value over the picture's top left corner, in the window only:\n"
    "                         screenshots leave it out (default: off)\n"
    "  --hud-in-screenshots   --hud, and screenshots (--screenshot, the s key, /qel/screenshot)\n"
    "                         keep it\n"
    "  --help-osc             print the addresses the module's --osc takes and exit\n"
    "  --help, -h             print this text and exit\n"
    "\n"
    "The flight starts at position 1 at 1800/119 (about 15.13) units a second, as render's\n"
    "default run and the frei0r bridges' and OBS source's defaults fly, and keeps within\n"
    "positions 0.01 to 89.8, where the tunnel's camera is inside its tube, as --flight says.\n"
    "The tunnel module writes foobar.txt into the\n"
    "current folder when it is prepared: one line, \"init run\", its sign that it was initialised.\n"
    "\n"
    "Keys:\n"
    "  up / down              faster / slower along the tube (below zero: backwards)\n"
    "  space                  pause and go on\n"
    "  right / left           move the child further along / back (trans_position, in\n"
    "                         steps of 0.1; at 0.5 and beyond the child is small and\n"
    "                         often behind the tube's bend)\n"
    "  1 / 2                  tex0 / tex1 off and on (off: that pass is drawn untextured)\n"
    "  c                      the child off and on\n"
    "  r                      back to the start, position 1\n"
    "  f or F11               fullscreen on and off (on the --monitor monitor)\n"
    "  s or F12               save the picture as view-0001.png, view-0002.png, ... in the\n"
    "                         current folder (the first number not taken), each named in a\n"
    "                         line on standard output\n"
    "  Escape                 quit (so does closing the window)\n"
    "\n"
    "The title shows the frame rate, the position and the speed (position units a second).\n"
    "\n"
    "Exit codes: 0 done, 1 a failure while working (no display, plug-in, spec texts, texture\n"
    "files, GL, the screenshot file, the --osc port, a stop by signal), 2 bad usage.\n";

namespace {

constexpr int max_side = 16384;
constexpr long long max_frames = 100000;
constexpr int default_side = 720;
constexpr double fixed_step_seconds = 1.0 / 60.0;
// A stall (a dragged window, a debugger) must not throw the camera far along the tube.
constexpr double longest_step_seconds = 0.1;
constexpr double title_interval_seconds = 0.25;
constexpr double idle_wait_seconds = 0.1;
// Monitors are counted from 1; no display has anywhere near this many.
constexpr long long most_monitor_number = 64;
constexpr long long most_port_number = 65535;
// A flood of Open Sound Control messages is read this many a frame at most; the rest wait in
// the socket for the next frame.
constexpr std::size_t most_osc_messages_a_frame = 4096;

struct view_options {
    qel_scene_settings scene;
    int width = default_side;
    int height = default_side;
    long long frames = 0;   // 0: until the user quits
    std::string screenshot;
    bool overwrite = false;   // -y: --screenshot replaces a file at its name
    bool fullscreen = false;
    std::optional<int> monitor;   // --monitor, from 1
    qel_fit fit = qel_fit::crop;
    qel_flight_end end = qel_tunnel_flight_end;
    qel_input_options inputs;
    std::optional<int> osc_port;   // --osc
    bool help_osc = false;
    bool watch = false;            // --watch
    bool hud = false;              // --hud
    bool hud_in_screenshots = false;
};

view_options parse(const std::vector<std::string>& args, bool& help)
{
    view_options options;
    options.inputs.command = "view";
    options.inputs.takes_position = false;
    options.inputs.trans_position_ranges = false;
    options.inputs.trans_position = qel_tunnel_trans_position;
    qel_command_line line("view", args, qel_view_help);
    qel_plugin_options plugin_options;
    qel_fit_option fit;
    help = false;
    while (!line.done()) {
        if (!line.at_option())
            fail_usage("view takes no argument " + line.take_positional() + " (see qel-host view --help)");
        const std::string name = line.option_name();
        if (name == "--help" || name == "-h") {
            line.take_flag();
            help = true;
        } else if (plugin_options.take(line, name, options.scene)) {
        } else if (options.inputs.take(line, name)) {
        } else if (fit.take(line, name)) {
        } else if (name == "--flight") {
            options.end = qel_parse_flight_end(name, line.take_value());
        } else if (name == "--fullscreen") {
            line.take_flag();
            options.fullscreen = true;
        } else if (name == "--monitor") {
            options.monitor = int(qel_parse_integer(name, line.take_value(), 1, most_monitor_number));
        } else if (plugin_options.take_child(line, name, options.scene)) {
        } else if (name == "--size") {
            std::tie(options.width, options.height) = qel_parse_size(name, line.take_value(), max_side);
        } else if (name == "--frames") {
            options.frames = qel_parse_integer(name, line.take_value(), 1, max_frames);
        } else if (name == "--osc") {
            options.osc_port = int(qel_parse_integer(name, line.take_value(), 0, most_port_number));
        } else if (name == "--hud" || name == "--hud-in-screenshots") {
            line.take_flag();
            options.hud = true;
            options.hud_in_screenshots = options.hud_in_screenshots || name == "--hud-in-screenshots";
        } else if (name == "--watch") {
            line.take_flag();
            options.watch = true;
        } else if (name == "--help-osc") {
            line.take_flag();
            options.help_osc = true;
        } else if (qel_take_overwrite_option(name, options.overwrite)) {
            line.take_flag();
        } else if (name == "--screenshot") {
            options.screenshot = line.take_value();
            if (options.screenshot.empty())
                fail_usage("--screenshot: the file name is empty");
        } else {
            line.unknown_option();
        }
    }
    options.fit = fit.fit;
    if (!help && !options.screenshot.empty() && options.frames == 0)
        fail_usage("--screenshot " + options.screenshot + ": needs --frames N (the frame to catch)");
    const std::string extension = std::filesystem::path(options.screenshot).extension().string();
    if (!help && !options.screenshot.empty()
        && !(extension.size() == 4 && std::tolower(static_cast<unsigned char>(extension[1])) == 'p'
             && std::tolower(static_cast<unsigned char>(extension[2])) == 'n'
             && std::tolower(static_cast<unsigned char>(extension[3])) == 'g'))
        fail_usage("--screenshot " + options.screenshot + ": the screenshot is written as PNG; give a name ending in .png");
    if (!help) {
        plugin_options.locate_plugins(options.scene);
        qel_output_claims claims(options.overwrite);
        claims.input("--plugin " + options.scene.plugin_path, options.scene.plugin_path);
        if (options.scene.child == qel_child_kind::module)
            claims.input("--child " + options.scene.child_plugin_path, options.scene.child_plugin_path);
        for (const auto& [label, file] : options.inputs.files())
            claims.input(label, file);
        claims.output("--screenshot " + options.screenshot, options.screenshot);
        claims.check("nothing was shown");
    }
    return options;
}

// Hands everything the controls hold to a scene that takes over from another (a reload).
void hand_over_state(const qel_view_state& state, qel_scene& scene, qel_child_kind shown_child)
{
    scene.show_texture(qel_base_texture_input, state.tex0_shown);
    scene.show_texture(qel_detail_texture_input, state.tex1_shown);
    scene.set_child(state.child_shown ? shown_child : qel_child_kind::none);
    if (state.trans_position)
        scene.set_number(qel_tunnel_trans_position_input, *state.trans_position);
}

// Hands what the keys changed to the scene; `shown_child` is what the c key switches on.
void apply(const qel_view_state& before, const qel_view_state& now, qel_scene& scene, qel_child_kind shown_child)
{
    if (now.tex0_shown != before.tex0_shown)
        scene.show_texture(qel_base_texture_input, now.tex0_shown);
    if (now.tex1_shown != before.tex1_shown)
        scene.show_texture(qel_detail_texture_input, now.tex1_shown);
    if (now.child_shown != before.child_shown)
        scene.set_child(now.child_shown ? shown_child : qel_child_kind::none);
    if (now.trans_position && now.trans_position != before.trans_position)
        scene.set_number(qel_tunnel_trans_position_input, *now.trans_position);
}

// The screenshot key's names are free ones (below), so only --screenshot may meet a file.
void write_screenshot(const std::string& path, int width, int height, bool overwrite = false)
{
    // The back buffer still holds the frame: it is read before the swap.
    glReadBuffer(GL_BACK);
    qel_pixel_readback readback(width, height, 1);
    readback.submit(0);
    const auto frame = readback.take();
    qel_output_file::settings how;
    how.replace_existing = overwrite;
    qel_write_png(path, frame->rgba.data(), width, height, true, {}, how);
}

// The screenshot key's file: view-NNNN.png in the current folder, the first number from `next`
// that no file has, so that a shot never replaces another (the user's or an earlier run's).
std::string free_screenshot_name(int& next)
{
    for (;; ++next) {
        char name[32];
        std::snprintf(name, sizeof name, "view-%04d.png", next);
        // A name that cannot be looked at counts as free: writing it then says why it fails.
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(name, error))) {
            ++next;
            return name;
        }
    }
}

// The screenshot key during a performance: a shot that cannot be written is said on standard
// error and the flight goes on.
void take_screenshot(int width, int height, int& next)
{
    const std::string name = free_screenshot_name(next);
    try {
        write_screenshot(name, width, height);
        std::cout << "screenshot: " << name << " (" << width << "x" << height << ")" << std::endl;
    } catch (const qel_failure& failure) {
        std::cerr << "qel-host: screenshot not written: " << failure.what() << "\n";
    }
}

int view(const view_options& options)
{
    // Until the run is over, an exit() from the plug-in ends the process with a failure.
    const qel_unfinished_run_guard unfinished;
    using clock = std::chrono::steady_clock;
    // Declared first so that it goes last: the scene needs the context to the end.
    qel_view_window window;
    // SIGINT, SIGTERM and SIGHUP end the flight between frames, as they end a render.
    qel_render_stop stop;
    // The plug-in and its spec texts are refused before a window opens.
    // With --watch the plug-in is loaded from a copy, as each rebuild will be.
    std::optional<qel_scene_reloader> reloader;
    if (options.watch)
        reloader.emplace(options.scene);
    std::unique_ptr<qel_scene> scene = reloader ? reloader->open_first() : std::make_unique<qel_scene>(options.scene);
    // With --osc every input is live, so that a message can reach any of them.
    const bool osc = options.osc_port.has_value() || options.help_osc;
    std::vector<qel_input_value> live = options.inputs.resolve(*scene);
    if (osc)
        live = qel_live_inputs(*scene, live);
    scene->set_inputs(live);
    const std::vector<qel_osc_address> osc_addresses = osc ? qel_osc_addresses(*scene, live) : std::vector<qel_osc_address>();
    if (options.help_osc) {
        std::cout << "Open Sound Control addresses of " << scene->session().label() << " (view --osc PORT):\n"
                  << qel_osc_address_list(osc_addresses);
        return qel_exit_ok;
    }
    // Opened before the window, so that a port in use is refused before anything shows.
    std::optional<qel_osc_receiver> osc_receiver;
    if (options.osc_port)
        osc_receiver.emplace(*options.osc_port, osc_addresses, std::cerr);
    qel_osc_changes osc_changes(osc_addresses.size());
    // Watched from before the window opens: a rebuild finishing meanwhile is not missed.
    std::optional<qel_plugin_watch> watch;
    if (reloader)
        watch.emplace(reloader->files());
    // What the title says after the flight's figures: the last reload's failure, until one
    // succeeds.
    std::string title_note;
    if (scene->animates_inputs() && options.frames == 0)
        fail_usage("--set with FROM:TO: view animates an input over its --frames N, which are not given");
    qel_view_state start;
    start.end = options.end;
    // None when the module has no such input; else what the scene will set at the start.
    if (scene->session().find_input(qel_tunnel_trans_position_input, param_float) != nullptr)
        start.trans_position = options.inputs.trans_position;
    start.child_shown = options.scene.child != qel_child_kind::none;
    // --child none: the c key shows the cube, as it always has.
    const qel_child_kind shown_child = start.child_shown ? options.scene.child : qel_child_kind::cube;
    qel_view_controls controls(start);

    window.open(options.width, options.height, qel_view_title(controls.state(), 0.0), options.fullscreen,
                options.monitor);
    scene->start();
    // Set before every frame: found once.
    qel_scene::number_slot position = scene->number_slot_of(qel_position_input);
    std::optional<qel_view_hud> hud;
    if (options.hud) {
        hud.emplace();
        hud->show_inputs_of(*scene);
    }
    // The frame rate the title and the heads-up display show, measured over the title's interval.
    double shown_fps = 0.0;
    if (osc_receiver)
        std::cout << "osc: listening on UDP port " << osc_receiver->port() << std::endl;

    long long drawn_frames = 0;
    long long not_drawn = 0;
    int shot_width = 0;
    int shot_height = 0;
    auto last_frame = clock::now();
    auto title_time = last_frame;
    long long title_frames = 0;
    int next_shot = 1;
    while ((options.frames == 0 || drawn_frames < options.frames) && !stop.requested()) {
        const qel_view_state before = controls.state();
        bool shot_asked = false;
        for (const qel_view_key key : window.poll_keys()) {
            if (key == qel_view_key::toggle_fullscreen)
                window.toggle_fullscreen();
            else if (key == qel_view_key::screenshot)
                shot_asked = true;
            else
                controls.press(key);
        }
        if (controls.state().quit)
            break;
        if (osc_receiver) {
            osc_receiver->receive(osc_changes, most_osc_messages_a_frame);
            const qel_osc_window_requests asked =
                qel_apply_osc(osc_changes, osc_addresses, *scene, controls, live, std::cerr);
            if (asked.fullscreen && *asked.fullscreen != window.fullscreen())
                window.toggle_fullscreen();
            shot_asked = shot_asked || asked.screenshot;
        }
        apply(before, controls.state(), *scene, shown_child);
        // A rebuild is tried in a process of its own while this one goes on drawing; once
        // the trial is over it takes over here, or is refused.
        if (watch && !watch->replaced().empty())
            reloader->begin(*scene, live);
        bool reload_done = false;
        std::string why;
        std::unique_ptr<qel_scene> rebuilt =
            reloader && reloader->busy() ? reloader->finish(*scene, live, reload_done, why) : nullptr;
        if (reload_done) {
            // One line, in the title too: a failure of several lines (spec texts) is joined.
            for (std::size_t at = why.find('\n'); at != std::string::npos; at = why.find('\n', at))
                why.replace(at, 1, "; ");
            if (rebuilt) {
                // The new build takes over; the old one goes now, the context still current.
                scene = std::move(rebuilt);
                hand_over_state(controls.state(), *scene, shown_child);
                position = scene->number_slot_of(qel_position_input);
                if (hud)
                    hud->show_inputs_of(*scene);
            }
            title_note = scene && why.empty() ? "" : " - reload failed: " + why;
            // The title first: whoever reads the line below finds the title saying it too.
            window.set_title(qel_view_title(controls.state(), shown_fps) + title_note);
            if (title_note.empty())
                std::cout << "reloaded: " << options.scene.plugin_path
                          << (reloader->files().size() > 1 ? " and " + options.scene.child_plugin_path : "")
                          << std::endl;
            else
                std::cerr << "qel-host: reload: the running build stays: " << why << std::endl;
        }

        const int width = window.framebuffer_width();
        const int height = window.framebuffer_height();
        if (width <= 0 || height <= 0) {
            // Minimised: nothing to draw on, and no reason to spin.
            window.wait(idle_wait_seconds);
            last_frame = clock::now();
            continue;
        }
        const double progress = options.frames > 1 ? double(drawn_frames) / double(options.frames - 1) : 0.0;
        scene->set_number(position, controls.state().position);
        if (!scene->draw({width, height, options.fit}, progress))
            ++not_drawn;
        ++drawn_frames;
        ++title_frames;
        if (hud && options.hud_in_screenshots)
            hud->draw(width, height, controls.state(), shown_fps);
        if (!options.screenshot.empty() && drawn_frames == options.frames) {
            write_screenshot(options.screenshot, width, height, options.overwrite);
            shot_width = width;
            shot_height = height;
        }
        if (shot_asked)
            take_screenshot(width, height, next_shot);
        if (hud && !options.hud_in_screenshots)
            hud->draw(width, height, controls.state(), shown_fps);
        window.swap_buffers();

        const auto now = clock::now();
        const double elapsed = std::chrono::duration<double>(now - last_frame).count();
        last_frame = now;
        controls.advance(options.frames > 0 ? fixed_step_seconds : std::min(elapsed, longest_step_seconds));
        const double since_title = std::chrono::duration<double>(now - title_time).count();
        if (since_title >= title_interval_seconds) {
            shown_fps = double(title_frames) / since_title;
            window.set_title(qel_view_title(controls.state(), shown_fps) + title_note);
            title_time = now;
            title_frames = 0;
        }
    }
    if (not_drawn > 0)
        std::cerr << "qel-host: note: " << scene->session().label() << " drew nothing in " << not_drawn << " of "
                  << drawn_frames << " frames (its render output stayed 0)\n";
    if (stop.requested())
        fail_runtime("view stopped by signal " + std::to_string(stop.signal_number()) + " after "
                     + std::to_string(drawn_frames) + " frames"
                     + (options.screenshot.empty() || shot_width > 0 ? "" : "; no screenshot was written"));
    if (!options.screenshot.empty()) {
        if (shot_width == 0)
            fail_runtime("--screenshot " + options.screenshot + ": the window was closed after "
                         + std::to_string(drawn_frames) + " of " + std::to_string(options.frames)
                         + " frames; no screenshot was written");
        std::cout << "screenshot: " << options.screenshot << " (" << shot_width << "x" << shot_height << ", frame "
                  << drawn_frames << ")\n";
    }
    return qel_exit_ok;
}

} // namespace

int qel_command_view(const std::vector<std::string>& args)
{
    bool help = false;
    const view_options options = parse(args, help);
    if (help) {
        std::cout << qel_view_help;
        return qel_exit_ok;
    }
    return view(options);
}
