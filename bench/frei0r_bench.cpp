// The frei0r bridge's f0r_update against the module's frame alone, the two run in alternation.
//
// The bridge is loaded as a frei0r host loads it and draws on its own rendering thread into
// its own context; each update hands over the time, waits for the frame (the host frame, the
// read-back and the rows turned top-down) and returns. The module's frame is the benchmark
// scene's, ended with glFinish, at the same positions. The child cube is off, as the module's
// frame has none. A second benchmark prices the filter's per-frame upload, with and without a
// mipmap chain rebuilt for it.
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

void frei0r_update(benchmark::State& state, bench_size size)
{
    static const frei0r_entry_points bridge = load_bridge();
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
}
