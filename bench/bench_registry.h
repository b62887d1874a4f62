// SPDX-License-Identifier: MIT
// Each benchmark file registers its benchmarks here, called by main. Each figure is reported
// as a ratio to a baseline measured in the same run; the runner interleaves the repetitions
// of all benchmarks at random, so drift on a shared machine touches a figure and its
// baseline alike.
#pragma once

struct bench_size {
    int width;
    int height;
};

inline constexpr bench_size frame_sizes[] = {{256, 256}, {512, 512}, {1024, 1024}, {1920, 1080}};
inline constexpr bench_size reference_size = {1024, 1024};

void register_frame_benchmarks(bench_size size);
void register_mesh_benchmarks(bench_size size);
void register_prepare_benchmarks();
void register_memory_benchmarks();
// qel-host as a process, at one size.
void register_host_benchmarks(bench_size size);
void register_frei0r_benchmarks(bench_size size);
void register_obs_benchmarks();
// PNG encoding of frames read back, per row filter rule and against the former writer.
void register_png_benchmarks();
// qel-host view's frame under a flood of Open Sound Control messages.
void register_osc_benchmarks();
