// SPDX-License-Identifier: MIT
// qel-host render --y4m - piped into `ffmpeg -f null -`, as a user streams a run into an
// encoder, against the module's frame in this process, the two timed in alternation.
//
// Each iteration runs the pipe twice, with a short and a long run: the difference of their
// wall times over the frames between them is the cost of a frame past start-up (plug-in,
// context, textures, prepare, ffmpeg's own start), which is what the stream must keep up with.
// Between them the module's frame is timed here, so that load from elsewhere falls on both.
#include "bench_registry.h"
#include "bench_scene.h"
#include "paired_timing.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

extern char** environ;

namespace {

constexpr int short_run_frames = 10;
constexpr int long_run_frames = 70;
constexpr int module_frames_per_turn = 20;

bool ffmpeg_on_path()
{
    return std::system("command -v ffmpeg > /dev/null 2>&1") == 0;
}

// The pipe of one run; false when either side failed.
bool run_pipe(bench_size size, int frames)
{
    const std::string command = std::string("'") + QEL_HOST_FILE + "' render --size " + std::to_string(size.width)
                                + "x" + std::to_string(size.height) + " --frames " + std::to_string(frames)
                                + " --position 0:" + std::to_string(frames / 2)
                                + " --y4m - 2>/dev/null | ffmpeg -v error -nostdin -f yuv4mpegpipe -i - -f null -";
    std::string argv0 = "/bin/bash", flag = "-o", option = "pipefail", c = "-c", text = command;
    char* argv[] = {argv0.data(), flag.data(), option.data(), c.data(), text.data(), nullptr};
    pid_t child = -1;
    if (::posix_spawn(&child, "/bin/bash", nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void host_render_y4m(benchmark::State& state, bench_size size)
{
    if (!ffmpeg_on_path()) {
        state.SkipWithError("ffmpeg is not installed");
        return;
    }
    bench_scene& scene = bench_scene::of_size(size.width, size.height);
    for (int i = 0, n = scene.first_time("tunnel") ? 120 : 5; i < n; ++i)
        scene.tunnel().frame(frame_position(i));
    timed_samples short_runs, long_runs, module;
    long long i = 0;
    bool failed = false;
    for (auto _ : state) {
        double seconds = 0.0;
        for (int slot = 0; slot < 3; ++slot) {
            const int kind = rotated_slot(i, slot, 3);
            if (kind == 0)
                seconds += short_runs.time([&] { failed = !run_pipe(size, short_run_frames) || failed; });
            else if (kind == 1)
                seconds += long_runs.time([&] { failed = !run_pipe(size, long_run_frames) || failed; });
            else
                module.time([&] {
                    for (int f = 0; f < module_frames_per_turn; ++f)
                        scene.tunnel().frame(frame_position(f));
                });
        }
        state.SetIterationTime(seconds);
        ++i;
    }
    if (failed) {
        state.SkipWithError("qel-host render --y4m - | ffmpeg failed");
        return;
    }
    const double host_frame_ms = (long_runs.median_ms() - short_runs.median_ms()) / (long_run_frames - short_run_frames);
    const double module_frame_ms = module.median_ms() / module_frames_per_turn;
    state.counters["host_frame_ms"] = host_frame_ms;
    state.counters["module_frame_ms"] = module_frame_ms;
    state.counters["host_over_frame"] = host_frame_ms / module_frame_ms;
    state.counters["host_start_up_ms"] = short_runs.median_ms() - short_run_frames * host_frame_ms;
}

} // namespace

void register_host_benchmarks(bench_size size)
{
    benchmark::RegisterBenchmark(("host_render_y4m/" + std::to_string(size.width) + "x" + std::to_string(size.height))
                                     .c_str(),
                                 host_render_y4m, size)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
}
