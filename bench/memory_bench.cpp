// SPDX-License-Identifier: MIT
// Memory: C++ heap allocations per frame (the module must make none), the module object's
// size (its three ring arrays live inside it), and resident-memory growth over 10,000 frames.
#include "bench_registry.h"
#include "bench_scene.h"
#include "counting_new.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr bench_size memory_size = {256, 256};
constexpr int counted_frames = 300;
constexpr int rss_frames = 10000;

// Resident set size in KiB, from /proc/self/statm; -1 where it cannot be read.
double resident_kib()
{
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr)
        return -1.0;
    long total = 0, resident = 0;
    const int read = std::fscanf(file, "%ld %ld", &total, &resident);
    std::fclose(file);
    return read == 2 ? double(resident) * double(sysconf(_SC_PAGESIZE)) / 1024.0 : -1.0;
}

void run_frames(bench_tunnel& tunnel, int frames)
{
    for (int i = 0; i < frames; ++i)
        tunnel.frame(frame_position(i));
}

void frame_allocations(benchmark::State& state)
{
    bench_tunnel& tunnel = bench_scene::of_size(memory_size.width, memory_size.height).tunnel();
    // The rasteriser builds its pipeline variants lazily, with C++ allocations, the first time
    // it meets a state: an uncounted pass over the same frames fills those caches first.
    run_frames(tunnel, counted_frames);
    long allocations = 0;
    for (auto _ : state) {
        start_counting_allocations();
        run_frames(tunnel, counted_frames);
        allocations = stop_counting_allocations();
    }
    state.counters["allocations_per_frame"] = double(allocations) / counted_frames;
    state.counters["frames"] = counted_frames;
    state.counters["module_object_bytes"] = double(sizeof(qel_module_dorvalen_tunnel));
}

void resident_growth(benchmark::State& state)
{
    bench_tunnel& tunnel = bench_scene::of_size(memory_size.width, memory_size.height).tunnel();
    run_frames(tunnel, 1000);
    double before = 0.0, halfway = 0.0, after = 0.0;
    for (auto _ : state) {
        before = resident_kib();
        run_frames(tunnel, rss_frames / 2);
        halfway = resident_kib();
        run_frames(tunnel, rss_frames / 2);
        after = resident_kib();
    }
    // A leak grows both halves alike; a one-time step (a cache filled late) only one.
    state.counters["rss_start_kib"] = before;
    state.counters["rss_growth_kib"] = after - before;
    state.counters["rss_growth_first_half_kib"] = halfway - before;
    state.counters["rss_growth_second_half_kib"] = after - halfway;
    state.counters["frames"] = rss_frames;
}

} // namespace

void register_memory_benchmarks()
{
    benchmark::RegisterBenchmark("memory_frame_allocations", frame_allocations)
        ->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("memory_resident_growth", resident_growth)
        ->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}
