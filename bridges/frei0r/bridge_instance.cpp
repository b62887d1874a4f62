// SPDX-License-Identifier: MIT
#include "bridge_instance.h"

#include "bridge_messages.h"

#include "flight_position.h"
#include "qel_failure.h"
#include "loading/own_file.h"
#include "loading/plugin_beside.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Frames larger than this on a side are refused before any GL work: no GL takes them, and
// the frame's byte count stays far from overflowing.
constexpr unsigned max_frame_side = 1u << 16;

// The qel plug-in, in QEL_PLUGIN_PATH's folders, then beside the bridge's real file: the build
// tree keeps plug-ins in <build>/plugins beside <build>/frei0r-1, an installed tree in
// lib/qel/plugins beside lib/frei0r-1. The real file, not the path the host opened: a
// FREI0R_PATH folder of symbolic links has no plug-ins beside the links.
std::string locate_plugin(const qel_frei0r_config& config)
{
    return qel_locate_plugin_beside_own_file(config.plugin, {"../plugins", "../qel/plugins"}, "the bridge's own");
}

} // namespace

double qel_frei0r_time_scale_of(const std::string& caller_file)
{
    const std::string name = std::filesystem::path(caller_file).filename().string();
    return name.rfind("libavfilter", 0) == 0 ? 0.001 : 1.0;
}

qel_frei0r_instance::qel_frei0r_instance(const qel_frei0r_config& config, unsigned width, unsigned height,
                                         double time_scale)
    : config_(config), values_(config), width_(width), height_(height), time_scale_(time_scale), pid_(getpid()),
      thread_(std::make_unique<qel_render_thread>())
{
}

qel_frei0r_instance* qel_frei0r_instance::create(const qel_frei0r_config& config, unsigned width, unsigned height,
                                                 const void* caller)
{
    if (width == 0 || height == 0 || width > max_frame_side || height > max_frame_side) {
        qel_frei0r_say(config, "no instance for frames of " + std::to_string(width) + "x" + std::to_string(height)
                                   + ": a side must be 1 to " + std::to_string(max_frame_side)
                                   + " and within what the GL draws");
        return nullptr;
    }
    std::string plugin_path;
    try {
        plugin_path = locate_plugin(config);
    } catch (const std::exception& failure) {
        qel_frei0r_say(config, std::string("no instance: ") + failure.what());
        return nullptr;
    }
    // Nothing may leave a frei0r entry point as an exception: a thread that cannot be started
    // or memory that cannot be had is one more reason for no instance.
    std::unique_ptr<qel_frei0r_instance> instance;
    try {
        instance.reset(
            new qel_frei0r_instance(config, width, height, qel_frei0r_time_scale_of(qel_file_containing(caller))));
    } catch (const std::exception& failure) {
        qel_frei0r_say(config, std::string("no instance: ") + failure.what());
        return nullptr;
    }
    instance->plugin_path_ = plugin_path;
    const std::string failed = instance->start_scene();
    if (!failed.empty()) {
        qel_frei0r_say(config, "no instance: " + failed);
        return nullptr;   // the destructor has the thread clean up what was made
    }
    return instance.release();
}

std::string qel_frei0r_instance::start_scene()
{
    std::string failed;
    auto start = [&] {
        try {
            scene_ = std::make_unique<qel_frei0r_scene>(config_, int(width_), int(height_), plugin_path_, values_);
        } catch (const std::exception& failure) {
            failed = failure.what();
        } catch (...) {
            failed = "the module failed with an unknown exception";
        }
    };
    thread_->run(start);
    return failed;
}

bool qel_frei0r_instance::restart_after_fork()
{
    // The thread is the parent's and the scene's GL objects are in the parent's context, whose
    // driver waits for threads that are not here: neither can be ended or freed in this
    // process, so both are left as they are (memory this process inherited, no more).
    (void)scene_.release();
    (void)thread_.release();
    pid_ = getpid();
    std::string failed;
    try {
        thread_ = std::make_unique<qel_render_thread>();
        failed = start_scene();
    } catch (const std::exception& failure) {
        failed = failure.what();
    }
    if (failed.empty())
        return true;
    cannot_draw_ = true;
    qel_frei0r_say(config_, "an instance made before this process was forked cannot draw in it: " + failed
                                + "; its frames are black");
    return false;
}

qel_frei0r_instance::~qel_frei0r_instance()
{
    if (pid_ != getpid()) {
        (void)scene_.release();
        (void)thread_.release();
        return;
    }
    if (thread_ == nullptr)
        return;
    auto stop = [this] { scene_.reset(); };
    thread_->run(stop);
}

bool qel_frei0r_instance::enter(const char* call)
{
    if (!in_use_.exchange(true, std::memory_order_acquire))
        return true;
    if (!told_in_use_.exchange(true, std::memory_order_relaxed))
        qel_frei0r_say(config_, std::string(call) + " while another thread's call on the same instance is in progress"
                                    + " (frei0r allows one at a time): refused, an update giving a black frame"
                                    + " (said once an instance)");
    return false;
}

void qel_frei0r_instance::fill_black(std::uint32_t* output) const
{
    // R, G, B, A in memory: opaque black.
    constexpr std::uint8_t black[4] = {0, 0, 0, 255};
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, black, sizeof pixel);
    std::fill_n(output, std::size_t(width_) * height_, pixel);
}

void qel_frei0r_instance::set_param(const void* value, int index)
{
    if (!enter("f0r_set_param_value"))
        return;
    values_.set(value, index);
    leave();
}

void qel_frei0r_instance::get_param(void* value, int index)
{
    if (!enter("f0r_get_param_value"))
        return;
    values_.get(value, index);
    leave();
}

void qel_frei0r_instance::update(double time, const std::uint32_t* input, std::uint32_t* output)
{
    if (output == nullptr)
        return;
    if (!enter("f0r_update")) {
        fill_black(output);
        return;
    }
    if ((pid_ != getpid() && !restart_after_fork()) || cannot_draw_) {
        fill_black(output);
        leave();
        return;
    }
    auto frame = [&] {
        const double position = values_.position(time * time_scale_);
        try {
            scene_->draw(position, values_, reinterpret_cast<const std::uint8_t*>(input),
                         reinterpret_cast<std::uint8_t*>(output));
        } catch (const std::exception& failure) {
            qel_frei0r_say(config_, std::string("frame at time ") + std::to_string(time) + ": " + failure.what());
        }
    };
    thread_->run(frame);
    leave();
}
