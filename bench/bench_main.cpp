// SPDX-License-Identifier: MIT
// qel_bench: registers the benchmarks grouped by context size, records the GL renderer, the
// processor, the CPUs the process may use and LP_NUM_THREADS in the JSON context, and runs
// them.
#include "bench_registry.h"
#include "bench_scene.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <sched.h>

namespace {

std::string cpu_model()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line))
        if (line.rfind("model name", 0) == 0) {
            const auto colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    return "unknown";
}

// The CPUs this process may run on (taskset, a container's cpuset), which the benchmark
// library's own count of the machine's CPUs does not show.
int usable_cpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    register_frame_benchmarks(reference_size);
    register_mesh_benchmarks(reference_size);
    register_prepare_benchmarks();
    register_frei0r_benchmarks(reference_size);
    register_obs_benchmarks();
    for (const bench_size& size : frame_sizes)
        if (size.width != reference_size.width || size.height != reference_size.height) {
            register_frame_benchmarks(size);
            if (size.width == 256)
                register_mesh_benchmarks(size);
        }
    register_memory_benchmarks();
    register_host_benchmarks(reference_size);
    register_png_benchmarks();
    register_osc_benchmarks();

    {
        bench_scene& scene = bench_scene::of_size(reference_size.width, reference_size.height);
        benchmark::AddCustomContext("gl_renderer", scene.renderer());
        benchmark::AddCustomContext("gl_origin", scene.origin());
    }
    benchmark::AddCustomContext("cpu_model", cpu_model());
    benchmark::AddCustomContext("usable_cpus", std::to_string(usable_cpus()));
    benchmark::AddCustomContext("machine_cpus", std::to_string(std::thread::hardware_concurrency()));
    const char* threads = std::getenv("LP_NUM_THREADS");
    benchmark::AddCustomContext("lp_num_threads", threads != nullptr ? threads : "default");

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench_scene::release();
    return 0;
}
