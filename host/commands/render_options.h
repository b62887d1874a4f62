// SPDX-License-Identifier: MIT
// What `qel-host render` was asked for, as its command line parsed it
// (commands/command_render.cpp), and the memory rule every part of a run sizes its queues by.
#pragma once

#include "commands/flight_time.h"
#include "commands/frame_range.h"
#include "commands/input_options.h"
#include "gl/centred_square.h"
#include "output/frame_rate.h"
#include "output/run_progress.h"
#include "output/yuv_frame.h"
#include "scene/module_scene.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct qel_render_options {
    qel_scene_settings scene;
    // The defaults of --size, --frames and --fps.
    int width = 512;
    int height = 512;
    long long frames = 120;
    qel_frame_rate fps;   // --fps, as ffmpeg takes it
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
    bool overwrite = false;   // -y: files at the outputs' names are replaced (-n: refused)
    qel_fit fit = qel_fit::crop;
    qel_flight_time flight;   // --duration and --speed
    qel_input_options inputs;
    int encoder_threads = 0;   // 0: from the CPUs the process may use
    long memory_limit_mib = 0;  // --memory-limit: the data memory the run may take; 0: no limit
};

// 0 at the first frame of the run, 1 at the last.
inline double qel_render_progress_of(const qel_render_options& options, std::int64_t frame)
{
    return options.frames == 1 ? 0.0 : double(frame) / double(options.frames - 1);
}

// Frames in memory are limited to about this many bytes, whatever the number of encoders.
inline constexpr std::size_t qel_render_queued_bytes = std::size_t(1) << 30;

// `wanted` frames of the run's size, or as many as the budget holds, at least one.
inline std::size_t qel_render_frames_within_budget(std::size_t wanted, int width, int height)
{
    const std::size_t frame_bytes = std::size_t(width) * std::size_t(height) * 4;
    return std::max<std::size_t>(1, std::min(wanted, qel_render_queued_bytes / frame_bytes));
}
