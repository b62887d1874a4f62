// SPDX-License-Identifier: MIT
// The OBS source's cost per frame against the module's frame alone, at 1280x720 and 30 frames
// a second, as OBS runs it: the source is made through its create callback and shown, and
// draws on its own rendering thread into its own context, reads each frame back top-down and
// hands it to obs_source_output_video, which here (as fake_libobs does for the tests) only
// counts it. The figure is the process's CPU time (every thread: the rendering thread, the
// rasteriser's threads) per frame; the module's frame is the benchmark scene's at the same
// size, ended with glFinish, timed the same way, with the source hidden meanwhile. The two are
// measured in alternation, a round of each at a time, so load on a shared machine falls on both.
#include "bench_registry.h"
#include "bench_scene.h"

#include "obs_source.h"
#include "qel_obs_source_config.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <vector>

namespace {

constexpr int round_frames = 30;

std::mutex frames_mutex;
std::condition_variable frame_came;
long long frames_out = 0;

double process_cpu_ms()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

void wait_for_frames(long long count)
{
    std::unique_lock<std::mutex> lock(frames_mutex);
    frame_came.wait(lock, [&] { return frames_out >= count; });
}

void obs_source_frame_cost(benchmark::State& state, bench_size size)
{
    const obs_source_info info = qel_obs_source_info(qel_obs_this_source);
    obs_data_t* settings = obs_data_create();
    info.get_defaults2(info.type_data, settings);
    obs_data_set_int(settings, "width", size.width);
    obs_data_set_int(settings, "height", size.height);
    obs_data_set_int(settings, "fps", 30);
    obs_data_set_double(settings, "start", 0.0);
    obs_data_set_double(settings, "speed", 15.0);   // 0.5 a frame, as frame_position steps
    obs_data_set_string(settings, "fit", "stretch");   // the whole frame, as the module's frame draws
    obs_data_set_bool(settings, "child", false);        // the module's frame has none
    void* source = qel_obs_source_create(qel_obs_this_source, settings, nullptr);
    obs_data_release(settings);

    bench_scene& scene = bench_scene::of_size(size.width, size.height);
    for (int i = 0; i < 10; ++i)
        scene.tunnel().frame(frame_position(i));
    info.show(source);
    wait_for_frames(10);

    std::vector<double> source_ms, module_ms;
    long long i = 0;
    for (auto _ : state) {
        // The source: the CPU its process spends on a round of frames, paced at 30 a second.
        long long from;
        {
            std::lock_guard<std::mutex> lock(frames_mutex);
            from = frames_out;
        }
        wait_for_frames(from + 1);
        const double source_start = process_cpu_ms();
        wait_for_frames(from + 1 + round_frames);
        source_ms.push_back((process_cpu_ms() - source_start) / round_frames);
        info.hide(source);
        // The module's frame alone, the source hidden.
        const double module_start = process_cpu_ms();
        for (int f = 0; f < round_frames; ++f)
            scene.tunnel().frame(frame_position(i * round_frames + f));
        module_ms.push_back((process_cpu_ms() - module_start) / round_frames);
        state.SetIterationTime(source_ms.back() * 1e-3);
        info.show(source);
        ++i;
    }
    info.destroy(source);
    state.counters["source_cpu_ms"] = median(source_ms);
    state.counters["module_frame_cpu_ms"] = median(module_ms);
    state.counters["source_over_frame"] = median(source_ms) / median(module_ms);
}

} // namespace

// What the source calls of OBS while it runs; these definitions in the executable take the
// place of libobs's.
extern "C" {

void obs_source_output_video(obs_source_t* /*source*/, const struct obs_source_frame* /*frame*/)
{
    {
        std::lock_guard<std::mutex> lock(frames_mutex);
        ++frames_out;
    }
    frame_came.notify_all();
}

uint64_t obs_get_video_frame_time(void)
{
    return 0;
}

const char* obs_module_text(const char* key)
{
    return key;
}

} // extern "C"

void register_obs_benchmarks()
{
    constexpr bench_size size{1280, 720};
    benchmark::RegisterBenchmark("obs_source_frame/1280x720", obs_source_frame_cost, size)
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);
}
