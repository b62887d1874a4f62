// SPDX-License-Identifier: MIT
// The frei0r bridge's f0r_update against the module's frame alone, the two run in alternation.
//
// The bridge is loaded as a frei0r host loads it and draws on its own rendering thread into
// its own context; each update hands over the time, waits for the frame (the host frame, the
// read-back and the rows turned top-down) and returns. The module's frame is the benchmark
// scene's, ended with glFinish, at the same positions. The child cube is off, as the module's
// frame has none. A second benchmark prices the filter's per-frame upload, with and without a
// mipmap chain rebuilt for it. Two more: two instances updated at once from two host threads
// (each thread's frame time), and 200 instances made and destroyed (the resident memory, after
// malloc_trim, and the threads of the process before and after).
#include "bench_registry.h"
#include "bench_scene.h"
#include "paired_timing.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <frei0r.h>
}

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// speed 0.75 is 16 position units a second from start 0: time p / 16 is position p.
constexpr double speed_unit = 0.75;
constexpr double units_per_second = 16.0;

struct frei0r_entry_points {
    f0r_instance_t (*construct)(unsigned, unsigned) = nullptr;
    void (*destruct)(f0r_instance_t) = nullptr;
    void (*set_param_value)(f0r_instance_t, f0r_param_t, int) = nullptr;
    void (*update)(f0r_instance_t, double, const uint32_t*, uint32_t*) = nullptr;
};

frei0r_entry_points load_bridge()
{
    frei0r_entry_points entry;
    void* handle = dlopen(QEL_FREI0R_SOURCE, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "qel_bench: cannot load %s: %s\n", QEL_FREI0R_SOURCE, dlerror());
        std::exit(1);
    }
    auto init = reinterpret_cast<int (*)()>(dlsym(handle, "f0r_init"));
    entry.construct = reinterpret_cast<decltype(entry.construct)>(dlsym(handle, "f0r_construct"));
    entry.destruct = reinterpret_cast<decltype(entry.destruct)>(dlsym(handle, "f0r_destruct"));
    entry.set_param_value = reinterpret_cast<decltype(entry.set_param_value)>(dlsym(handle, "f0r_set_param_value"));
    entry.update = reinterpret_cast<decltype(entry.update)>(dlsym(handle, "f0r_update"));
    if (init != nullptr)
        init();
    return entry;
}

const frei0r_entry_points& bridge();

void frei0r_update(benchmark::State& state, bench_size size)
{
    const frei0r_entry_points& bridge = ::bridge();
    f0r_instance_t instance = bridge.construct(unsigned(size.width), unsigned(size.height));
    if (instance == nullptr) {
        state.SkipWithError("the bridge made no instance");
        return;
    }
    // speed, start, trans_position, tex0, tex1, child
    double speed = speed_unit, start = 0.0, child = 0.0;
    bridge.set_param_value(instance, &speed, 0);
    bridge.set_param_value(instance, &start, 1);
    bridge.set_param_value(instance, &child, 5);
    std::vector<std::uint32_t> frame(std::size_t(size.width) * std::size_t(size.height));

    bench_scene& scene = bench_scene::of_size(size.width, size.height);
    for (int i = 0; i < 30; ++i) {
        bridge.update(instance, double(frame_position(i)) / units_per_second, nullptr, frame.data());
        scene.tunnel().frame(frame_position(i));
    }
    timed_samples through_bridge, module_frame;
    through_bridge.reserve(std::size_t(state.max_iterations));
    module_frame.reserve(std::size_t(state.max_iterations));
    long long i = 0;
    for (auto _ : state) {
        double bridge_seconds = 0.0;
        const float position = frame_position(i);
        for (int slot = 0; slot < 2; ++slot) {
            if (rotated_slot(i, 0, 2) == slot)
                bridge_seconds = through_bridge.time(
                    [&] { bridge.update(instance, double(position) / units_per_second, nullptr, frame.data()); });
            else
                module_frame.time([&] { scene.tunnel().frame(position); });
        }
        state.SetIterationTime(bridge_seconds);
        benchmark::DoNotOptimize(frame.data());
        ++i;
    }
    bridge.destruct(instance);
    state.counters["bridge_ms"] = through_bridge.median_ms();
    state.counters["module_frame_ms"] = module_frame.median_ms();
    state.counters["bridge_over_frame"] = through_bridge.median_ms() / module_frame.median_ms();
}

// The filter's upload of one incoming frame into its texture, alone and with the mipmap chain
// rebuilt after it (glGenerateMipmap), in alternation.
void frei0r_filter_upload(benchmark::State& state, bench_size size)
{
    bench_scene::of_size(size.width, size.height);
    std::vector<std::uint32_t> picture(std::size_t(size.width) * std::size_t(size.height));
    for (std::size_t p = 0; p < picture.size(); ++p)
        picture[p] = std::uint32_t(p * 2654435761u) | 0xff000000u;
    GLuint textures[2] = {};
    glGenTextures(2, textures);
    for (const GLuint texture : textures) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width, size.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    glGenerateMipmap(GL_TEXTURE_2D);
    auto upload = [&](GLuint texture, bool mipmaps) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.width, size.height, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
        if (mipmaps)
            glGenerateMipmap(GL_TEXTURE_2D);
        glFinish();
    };
    for (int i = 0; i < 5; ++i) {
        upload(textures[0], false);
        upload(textures[1], true);
    }
    timed_samples linear, mipmapped;
    long long i = 0;
    for (auto _ : state) {
        double linear_seconds = 0.0;
        for (int slot = 0; slot < 2; ++slot) {
            if (rotated_slot(i, 0, 2) == slot)
                linear_seconds = linear.time([&] { upload(textures[0], false); });
            else
                mipmapped.time([&] { upload(textures[1], true); });
        }
        state.SetIterationTime(linear_seconds);
        ++i;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(2, textures);
    state.counters["upload_ms"] = linear.median_ms();
    state.counters["upload_and_mipmaps_ms"] = mipmapped.median_ms();
}

const frei0r_entry_points& bridge()
{
    static const frei0r_entry_points entry = load_bridge();
    return entry;
}

f0r_instance_t flying_instance(bench_size size)
{
    f0r_instance_t instance = bridge().construct(unsigned(size.width), unsigned(size.height));
    if (instance == nullptr)
        return nullptr;
    double speed = speed_unit, start = 0.0, child = 0.0;
    bridge().set_param_value(instance, &speed, 0);
    bridge().set_param_value(instance, &start, 1);
    bridge().set_param_value(instance, &child, 5);
    return instance;
}

// Two instances, each updated from a host thread of its own, both threads drawing the same
// frame at the same time; the iteration's time is the slower thread's.
void frei0r_two_instances(benchmark::State& state, bench_size size)
{
    f0r_instance_t instances[2] = {flying_instance(size), flying_instance(size)};
    if (instances[0] == nullptr || instances[1] == nullptr) {
        state.SkipWithError("the bridge made no instance");
        return;
    }
    std::vector<std::uint32_t> frames[2];
    timed_samples samples[2];
    std::atomic<long long> next{0};
    std::atomic<int> done{0};
    std::atomic<bool> stop{false};
    auto drive = [&](int which) {
        frames[which].resize(std::size_t(size.width) * std::size_t(size.height));
        long long drawn = 0;
        for (;;) {
            while (next.load() == drawn && !stop.load()) {
            }
            if (stop.load())
                return;
            const double position = frame_position(drawn);
            samples[which].time(
                [&] { bridge().update(instances[which], position / units_per_second, nullptr, frames[which].data()); });
            ++drawn;
            done.fetch_add(1);
        }
    };
    std::thread first(drive, 0), second(drive, 1);
    auto frame = [&] {
        const int target = done.load() + 2;
        next.fetch_add(1);
        while (done.load() < target) {
        }
    };
    for (int i = 0; i < 10; ++i)
        frame();
    samples[0] = timed_samples();
    samples[1] = timed_samples();
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        frame();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    stop.store(true);
    first.join();
    second.join();
    bridge().destruct(instances[0]);
    bridge().destruct(instances[1]);
    state.counters["first_ms"] = samples[0].median_ms();
    state.counters["second_ms"] = samples[1].median_ms();
}

double resident_mib_trimmed()
{
    malloc_trim(0);
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double thread_count()
{
    return double(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                std::filesystem::directory_iterator()));
}

// 200 instances made (each drawing one frame) and then destroyed, once an iteration.
void frei0r_many_instances(benchmark::State& state, bench_size size)
{
    constexpr int count = 200;
    std::vector<std::uint32_t> frame(std::size_t(size.width) * std::size_t(size.height));
    {
        f0r_instance_t first = flying_instance(size);
        if (first == nullptr) {
            state.SkipWithError("the bridge made no instance");
            return;
        }
        bridge().update(first, 0.0, nullptr, frame.data());
        bridge().destruct(first);
    }
    double before = 0.0, after = 0.0, threads_before = 0.0, threads_after = 0.0, threads_made = 0.0;
    std::vector<f0r_instance_t> all;
    all.reserve(count);
    for (auto _ : state) {
        before = resident_mib_trimmed();
        threads_before = thread_count();
        for (int i = 0; i < count; ++i) {
            all.push_back(flying_instance(size));
            if (all.back() != nullptr)
                bridge().update(all.back(), 0.0, nullptr, frame.data());
        }
        threads_made = thread_count();
        for (f0r_instance_t instance : all)
            if (instance != nullptr)
                bridge().destruct(instance);
        all.clear();
        after = resident_mib_trimmed();
        threads_after = thread_count();
    }
    state.counters["resident_before_mib"] = before;
    state.counters["resident_after_mib"] = after;
    state.counters["threads_before"] = threads_before;
    state.counters["threads_with_all"] = threads_made;
    state.counters["threads_after"] = threads_after;
}

std::string size_name(bench_size size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

} // namespace

void register_frei0r_benchmarks(bench_size size)
{
    benchmark::RegisterBenchmark(("frei0r_update/" + size_name(size)).c_str(), frei0r_update, size)
        ->Unit(benchmark::kMillisecond)->UseManualTime();
    benchmark::RegisterBenchmark(("frei0r_filter_upload/" + size_name(size)).c_str(), frei0r_filter_upload, size)
        ->Unit(benchmark::kMillisecond)->UseManualTime();
    benchmark::RegisterBenchmark(("frei0r_two_instances/" + size_name(size)).c_str(), frei0r_two_instances, size)
        ->Unit(benchmark::kMillisecond)->UseManualTime();
    // Small frames: the memory the instances keep, not their frames, is measured.
    benchmark::RegisterBenchmark("frei0r_many_instances/64x64", frei0r_many_instances, bench_size{64, 64})
        ->Unit(benchmark::kMillisecond)->Iterations(1);
}
