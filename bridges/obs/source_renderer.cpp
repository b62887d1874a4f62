// SPDX-License-Identifier: MIT
#include "source_renderer.h"

#include "obs_scene.h"
#include "source_log.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

std::uint64_t now_ns()
{
    return std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(clock_type::now().time_since_epoch())
                             .count());
}

clock_type::time_point time_of(std::uint64_t ns)
{
    return clock_type::time_point(std::chrono::duration_cast<clock_type::duration>(std::chrono::nanoseconds(ns)));
}

// The flight as the rendering thread keeps it: frame `frame` after the anchor is shown at
// base_ns + frame * interval, at the position the anchor's start and the speed give.
struct flight_clock {
    double anchor = 0.0;           // the unwrapped position at frame 0 after the anchor
    std::uint64_t base_ns = 0;     // when that frame is due
    std::uint64_t frame = 0;       // the next frame after the anchor
    std::uint64_t last_ns = 0;     // the timestamp of the last frame handed on; 0: none yet
    bool running = false;          // base_ns is set

    static std::uint64_t interval_ns(int fps) { return 1000000000ull / std::uint64_t(std::max(fps, 1)); }
    std::uint64_t due_ns(int fps) const { return base_ns + frame * interval_ns(fps); }
    double seconds(int fps) const { return double(frame) / double(std::max(fps, 1)); }
    double unwrapped(const qel_obs_values& values) const { return anchor + values.speed * seconds(values.fps); }
    double position(const qel_obs_config& config, const qel_obs_values& values) const
    {
        return qel_flight_position(anchor, values.speed, seconds(values.fps),
                                   qel_flight_range{config.start.low, config.start.high}, values.end);
    }
    // Starts counting frames again from now (or just after the last frame handed on, so that
    // the timestamps keep rising), the anchor where the flight goes on from; with the host's
    // video frame time `host_ns`, at the next quarter interval after one of the host's frames.
    void restart(double from, int fps, std::uint64_t host_ns)
    {
        const std::uint64_t interval = interval_ns(fps);
        std::uint64_t start = std::max(now_ns(), last_ns == 0 ? 0 : last_ns + interval);
        if (host_ns != 0) {
            const std::uint64_t offset = host_ns + interval / 4;
            start = start > offset ? offset + (start - offset + interval - 1) / interval * interval
                                   : offset - (offset - start) / interval * interval;
        }
        anchor = from;
        base_ns = start;
        frame = 0;
        running = true;
    }
};

} // namespace

qel_obs_renderer::qel_obs_renderer(const qel_obs_config& config, std::string plugin_path,
                                   const qel_obs_values& values, frame_sink sink, void* sink_context,
                                   video_clock host_clock)
    : config_(config), plugin_path_(std::move(plugin_path)), sink_(sink), sink_context_(sink_context),
      host_clock_(host_clock),
      pending_(values), thread_([this] { loop(); })
{
}

qel_obs_renderer::~qel_obs_renderer()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void qel_obs_renderer::set_values(const qel_obs_values& values)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_ = values;
        ++pending_serial_;
    }
    wake_.notify_all();
}

void qel_obs_renderer::set_showing(bool showing)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        showing_ = showing;
    }
    wake_.notify_all();
}

std::uint64_t qel_obs_renderer::frames_drawn() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_drawn_;
}

void qel_obs_renderer::loop()
{
    std::unique_ptr<qel_obs_scene> scene;
    std::vector<std::uint8_t> pixels;
    qel_obs_values values;
    std::uint64_t serial = 0;
    std::uint64_t failed_serial = 0;   // the values a scene could not be built for
    flight_clock flight;
    const auto host_ns = [this] { return host_clock_ != nullptr ? host_clock_() : 0; };

    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        if (pending_serial_ != serial) {
            const qel_obs_values old = values;
            values = pending_;   // copies strings only here, when something changed
            if (serial == 0 || values.start != old.start) {
                // From the new start, timed afresh once there is something to draw.
                flight.restart(values.start, values.fps, 0);
                flight.running = false;
            } else if (!values.same_flight(old)) {
                flight.restart(flight.unwrapped(old), values.fps, host_ns());
            }
            serial = pending_serial_;
        }
        if (!showing_) {
            // Hidden: the flight waits where it is and goes on from there when shown again.
            if (flight.running) {
                flight.restart(flight.unwrapped(values), values.fps, 0);
                flight.running = false;
            }
            wake_.wait(lock, [&] { return stop_ || showing_ || pending_serial_ != serial; });
            continue;
        }
        const bool size_wrong = !scene || scene->width() != values.width || scene->height() != values.height;
        if (size_wrong && failed_serial != serial) {
            const qel_obs_values wanted = values;
            lock.unlock();
            scene.reset();
            std::string failed;
            try {
                scene = std::make_unique<qel_obs_scene>(config_, plugin_path_, wanted);
                pixels.assign(std::size_t(wanted.width) * std::size_t(wanted.height) * 4, 0);
            } catch (const std::exception& failure) {
                failed = failure.what();
            } catch (...) {
                failed = "the module failed with an unknown exception";
            }
            if (!failed.empty())
                qel_obs_log(config_, "no picture for frames of " + std::to_string(wanted.width) + "x"
                                         + std::to_string(wanted.height) + ": " + failed);
            lock.lock();
            if (!scene)
                failed_serial = serial;
            continue;
        }
        if (size_wrong) {
            // Nothing to draw with until the values change.
            wake_.wait(lock, [&] { return stop_ || pending_serial_ != serial; });
            continue;
        }
        if (!flight.running)
            flight.restart(flight.anchor, values.fps, host_ns());
        const std::uint64_t interval = flight_clock::interval_ns(values.fps);
        std::uint64_t due = flight.due_ns(values.fps);
        const std::uint64_t now = now_ns();
        if (now < due) {
            // Woken by a change or on time, the loop looks again either way.
            wake_.wait_until(lock, time_of(due), [&] { return stop_ || !showing_ || pending_serial_ != serial; });
            continue;
        }
        if (now > due + interval) {
            // Behind by more than a frame: on to the frame due now, so the flight keeps time.
            flight.frame = (now - flight.base_ns) / interval;
            due = flight.due_ns(values.fps);
        }
        const double position = flight.position(config_, values);
        lock.unlock();
        bool drawn = false;
        try {
            scene->draw(position, values, pixels.data());
            drawn = true;
        } catch (const std::exception& failure) {
            qel_obs_log(config_, "frame at position " + std::to_string(position) + ": " + failure.what());
        }
        if (drawn)
            sink_(sink_context_, qel_obs_frame{pixels.data(), scene->width(), scene->height(), due, position});
        lock.lock();
        if (drawn)
            ++frames_drawn_;
        flight.last_ns = due;
        ++flight.frame;
    }
    lock.unlock();
    // The scene's GL objects go on the thread whose context they belong to.
    scene.reset();
}
