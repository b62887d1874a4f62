// SPDX-License-Identifier: MIT
// The thread one OBS source renders on, and the flight it renders. Its GL context is made and
// stays current there, never on one of OBS's threads: OBS's graphics thread has its own context
// current, which another context made current there would take away.
//
// The thread draws frame after frame at the frame rate while the source is showing, each at
// the flight's position for its time, and hands each to the sink with its timestamp (the
// monotonic clock's nanoseconds, which is OBS's own clock), so that frames reach OBS in order
// and evenly spaced. When it falls behind by more than a frame it leaves frames out rather than
// let the flight's timing slip. While hidden it draws nothing and the flight waits.
//
// Given the host's video clock (the time of its last video frame), the frames are timed a
// quarter of an interval after the host's own frames: each is then ready three quarters of an
// interval before the host picks it, so that a frame that takes a little longer to draw is
// still not late, and the host shows every frame once.
//
// New values take effect at the next frame: inputs, textures and fit in the same scene; a new
// frame size builds a new scene on the thread (the last frame stays on show meanwhile). A
// change of speed or frame rate goes on from the position reached; a new start flies from it.
//
// Thread: the public functions may be called from any thread, one at a time (OBS calls a
//         source's callbacks so); the sink is called on the rendering thread.
// Owns:   the thread, the scene on it and the frame buffer the sink is handed.
// Order:  the destructor returns once the thread has ended, the frame in hand finished and
//         the scene destroyed there; the sink is not called after that.
#pragma once

#include "source_config.h"
#include "source_values.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct qel_obs_frame {
    const std::uint8_t* rgba;   // width * height * 4 bytes, top row first; valid during the call
    int width;
    int height;
    std::uint64_t timestamp_ns;
    double position;            // where the flight was
};

class qel_obs_renderer {
public:
    using frame_sink = void (*)(void* context, const qel_obs_frame& frame);
    // The host's last video frame time on the monotonic clock, in nanoseconds; 0: none yet.
    using video_clock = std::uint64_t (*)();

    // Starts the thread, which builds the scene; a failure is logged and the source stays
    // empty until new values are set. The config must outlive the renderer.
    qel_obs_renderer(const qel_obs_config& config, std::string plugin_path, const qel_obs_values& values,
                     frame_sink sink, void* sink_context, video_clock host_clock = nullptr);
    ~qel_obs_renderer();

    qel_obs_renderer(const qel_obs_renderer&) = delete;
    qel_obs_renderer& operator=(const qel_obs_renderer&) = delete;

    void set_values(const qel_obs_values& values);
    void set_showing(bool showing);

    // Frames handed to the sink so far.
    std::uint64_t frames_drawn() const;

private:
    void loop();
    // With the lock held: rebuilds the scene if needed, else draws a frame. Unlocks meanwhile.
    void render_one(std::unique_lock<std::mutex>& lock);

    const qel_obs_config& config_;
    const std::string plugin_path_;
    frame_sink sink_;
    void* sink_context_;
    video_clock host_clock_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    qel_obs_values pending_;           // the newest values, under the mutex
    std::uint64_t pending_serial_ = 1; // counts set_values calls
    bool showing_ = false;
    bool stop_ = false;
    std::uint64_t frames_drawn_ = 0;

    std::thread thread_;   // last: started once the fields above exist
};
