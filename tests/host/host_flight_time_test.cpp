// SPDX-License-Identifier: MIT
// render's run in seconds: --duration gives the frame count at --fps, --speed flies the
// position at units a second from the start as the frei0r bridges do (start + speed x time,
// frame N at N / fps seconds), as the module itself sees it frame by frame (a plug-in that
// writes its position down); and the combinations that would disagree are refused.
#include "host_process.h"
#include "png_picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

using args = std::vector<std::string>;

std::string recorded_position(double position)
{
    char line[96];
    std::snprintf(line, sizeof line, "begin_render position %g", position);
    return line;
}

// The positions the recorder plug-in was given, in order, one line each.
std::vector<std::string> positions_seen(const args& extra, host_run& run)
{
    scratch_folder scratch;
    host_run_options options(scratch.work());
    const std::filesystem::path log = scratch.path() / "calls.log";
    options.env["QEL_TEST_CALL_LOG"] = log.string();
    args a = {"render", "--plugin", QEL_RECORDER_PLUGIN, "--size", "8x8", "--child", "none", "--out", "f"};
    a.insert(a.end(), extra.begin(), extra.end());
    run = run_host(a, options);
    std::vector<std::string> seen;
    for (const std::string& line : log_lines(log))
        if (line.rfind("begin_render position ", 0) == 0)
            seen.push_back(line.substr(0, line.find(',')));
    return seen;
}

struct duration_case {
    const char* duration;
    const char* fps;
    long long frames;   // round(duration x fps)
};

TEST(HostFlightTime, DurationMakesSecondsTimesFpsFramesRounded)
{
    const duration_case cases[] = {
        {"2", "60", 120}, {"0.5", "30", 15}, {"0.1", "24", 2}, {"0.05", "30", 2}, {"1", "1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("--duration ") + c.duration + " --fps " + c.fps);
        host_run run;
        const auto seen = positions_seen({"--duration", c.duration, "--fps", c.fps}, run);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(seen.size(), std::size_t(c.frames));
        EXPECT_NE(run.out.find("frames: " + std::to_string(c.frames) + " PNG file"), std::string::npos) << run.out;
        // --fps counts the run's time here: it is not said to have nothing to do.
        EXPECT_EQ(run.err.find("--fps"), std::string::npos) << run.err;
    }
}

struct speed_case {
    const char* name;
    args extra;
    double from;
    double speed;
    double fps;
    std::vector<int> frames;   // the frame numbers the run renders, in order
};

TEST(HostFlightTime, SpeedFliesUnitsASecondFromTheStartAsTheBridgesDo)
{
    const speed_case cases[] = {
        {"six a second at 60 fps", {"--speed", "6", "--position", "2", "--fps", "60", "--frames", "4"}, 2, 6, 60,
         {0, 1, 2, 3}},
        {"backwards, start by --set", {"--speed", "-3", "--set", "position=40", "--frames", "3"}, 40, -3, 30, {0, 1, 2}},
        {"default start 1", {"--speed", "15", "--fps", "25", "--frames", "3"}, 1, 15, 25, {0, 1, 2}},
        {"a piece of the run keeps the run's times",
         {"--speed", "10", "--position", "5", "--frames", "8", "--range", "5:7"}, 5, 10, 30, {5, 6, 7}},
        {"with --duration", {"--speed", "2", "--position", "3", "--duration", "0.1", "--fps", "50"}, 3, 2, 50,
         {0, 1, 2, 3, 4}},
        // TO where the speed ends the run agrees with it: 1 + 10 x 3 / 30.
        {"an agreeing TO", {"--speed", "10", "--position", "1:2", "--frames", "4"}, 1, 10, 30, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host_run run;
        const auto seen = positions_seen(c.extra, run);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        std::vector<std::string> expected;
        for (const int frame : c.frames)
            expected.push_back(recorded_position(float(c.from + c.speed * (double(frame) / c.fps))));
        EXPECT_EQ(seen, expected);
    }
}

// A --speed flight through the tunnel keeps to the tube past its end, so only a start outside
// it gets the note; a FROM:TO run goes where it says and is told so.
TEST(HostFlightTime, TheTubeNoteNamesOnlyWhatTheFlightShowsOutsideTheTube)
{
    scratch_folder scratch;
    const struct {
        args given;
        std::string note;   // empty: none
    } cases[] = {
        {{"--speed", "300", "--position", "80"}, ""},
        {{"--speed", "300", "--position", "80", "--flight", "stop"}, ""},
        {{"--speed", "300", "--position", "-5"}, "qel-host: note: position -5 is outside the tube"},
        {{"--position", "80:110"}, "qel-host: note: positions 80 to 110 go outside the tube"},
    };
    for (const auto& c : cases) {
        args a = {"render", "--size", "8x8", "--frames", "4", "--fps", "30", "--out", "f"};
        a.insert(a.end(), c.given.begin(), c.given.end());
        const host_run run = run_host(a, {scratch.work()});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        if (c.note.empty())
            EXPECT_EQ(run.err.find("note: position"), std::string::npos) << run.err;
        else
            EXPECT_NE(run.err.find(c.note), std::string::npos) << run.err;
    }
}

// `--speed 15 --duration 10` flies past the tube's end (89.8) at 5.9 s: the last frame, at
// 299/30 s, is the frame of the position each end's rule gives, worked out here from the
// distance flown (from 1, the tube being 88.8 long from there), drawn standing still there.
TEST(HostFlightTime, PastTheTubesEndTheFlightWrapsBouncesOrStops)
{
    scratch_folder scratch;
    const double flown = 15.0 * (299.0 / 30.0);
    const double length = 89.8 - 1.0;
    const struct {
        const char* flight;   // null: the default
        double position;
    } cases[] = {
        {nullptr, 1.0 + std::fmod(flown, length)},
        {"wrap", 1.0 + std::fmod(flown, length)},
        {"bounce", 1.0 + (2.0 * length - flown)},
        {"stop", 89.8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flight != nullptr ? c.flight : "default");
        const std::string out = std::string("past-") + (c.flight != nullptr ? c.flight : "default");
        args a = {"render", "--size", "32x32", "--speed", "15", "--duration", "10", "--range", "299:299", "--out", out};
        if (c.flight != nullptr)
            a.insert(a.end(), {"--flight", c.flight});
        const host_run flight = run_host(a, {scratch.work()});
        ASSERT_EQ(flight.exit_code, 0) << flight.err;
        char position[32];
        std::snprintf(position, sizeof position, "%.9g", double(float(c.position)));
        const host_run still = run_host({"render", "--size", "32x32", "--frames", "1", "--position", position, "--out",
                                         out + "-still"},
                                        {scratch.work()});
        ASSERT_EQ(still.exit_code, 0) << still.err;
        const png_picture past = decode_png(scratch.work() / out / "frame-0299.png");
        const png_picture there = decode_png(scratch.work() / (out + "-still") / "frame-0000.png");
        ASSERT_EQ(past.error, "");
        ASSERT_EQ(there.error, "");
        EXPECT_EQ(past.rgba, there.rgba) << "not the frame at " << position;
    }
}

struct refused_case {
    const char* name;
    args given;
    std::string message;   // after "qel-host: "
};

TEST(HostFlightTime, DisagreeingOrBadValuesAreRefusedBeforeAnythingIsWritten)
{
    const refused_case cases[] = {
        {"frames and duration", {"--frames", "10", "--duration", "2"},
         "--duration 2 with --frames 10: both give the run's length; give one"},
        {"duration zero", {"--duration", "0"}, "--duration 0: the duration must be above 0 seconds"},
        {"duration negative", {"--duration", "-2"}, "--duration -2: the duration must be above 0 seconds"},
        {"duration not a number", {"--duration", "long"}, "--duration long: the value must be a number"},
        {"duration under a frame", {"--duration", "0.01", "--fps", "30"},
         "--duration 0.01: at 30 fps that is no frame; a run needs at least 1"},
        {"duration over the frame limit", {"--duration", "1e8", "--fps", "30"},
         "--duration 1e8: at 30 fps that is 3000000000 frames; a run has at most 1000000000"},
        {"speed not a number", {"--speed", "fast"}, "--speed fast: the value must be a number"},
        {"flight not an end", {"--flight", "loop"},
         "--flight loop: the flight past the tube's end is wrap (start again where it started), bounce"},
        {"speed against TO", {"--speed", "10", "--position", "1:61"},
         "--position 1:61 with --speed 10: 120 frames at 30 fps end at 40.6667, not 61"},
        {"speed against a --set TO", {"--speed", "1", "--set", "position=1:61", "--frames", "31"},
         "--set position=1:61 with --speed 1: 31 frames at 30 fps end at 2, not 61"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_folder scratch;
        args a = {"render", "--size", "8x8"};
        a.insert(a.end(), c.given.begin(), c.given.end());
        const host_run run = run_host(a, {scratch.work()});
        EXPECT_EQ(run.exit_code, 2) << run.err;
        EXPECT_NE(run.err.find("qel-host: " + c.message), std::string::npos) << run.err;
        EXPECT_TRUE(scratch.work_contents().empty()) << "something was written";
    }
}

} // namespace
