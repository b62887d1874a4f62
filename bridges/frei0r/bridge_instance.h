// SPDX-License-Identifier: MIT
// One frei0r instance: its parameter values, on the caller's side, and its rendering thread
// with the scene it draws, on the other. f0r_construct, f0r_update and f0r_destruct map onto
// create(), update() and the destructor; the parameter calls touch only the values, which the
// rendering thread reads while the caller waits for it.
//
// Thread: the frei0r host's calls one at a time, from any thread (frei0r's rule); the scene
//   only on the instance's rendering thread. A call made while another is in progress on
//   another thread is refused, not queued: an update gives a black frame, a parameter call
//   does nothing, and the first refusal says so in one line. In a process forked from the
//   one that made it, the rendering thread and its context are not there (threads do not
//   survive fork): the first update abandons them and makes the scene again on a new
//   thread; where the child can have no context, frames are black and one line says why.
// Owns: the parameter values, the rendering thread and the scene on it.
// Throws: nothing: every failure becomes one line on standard error (create() then returns
//   null).
// Order: create(), set_param()/get_param() and update() in any order, then the destructor, which
//   destroys the scene on its thread before joining it.
#pragma once

#include "bridge_config.h"
#include "bridge_params.h"
#include "bridge_scene.h"
#include "render_thread.h"

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>

class qel_frei0r_instance {
public:
    // Starts the rendering thread and waits until the module is created, described, given its
    // parameters and prepared there. On failure says why in one line on standard error and
    // returns null. `caller` is the code that called f0r_construct: it decides the host's
    // time unit (time_scale_of_caller).
    static qel_frei0r_instance* create(const qel_frei0r_config& config, unsigned width, unsigned height,
                                       const void* caller);
    // Has the rendering thread destroy the scene, then joins it; in a forked process whose
    // update never ran, leaves both as they are.
    ~qel_frei0r_instance();

    qel_frei0r_instance(const qel_frei0r_instance&) = delete;
    qel_frei0r_instance& operator=(const qel_frei0r_instance&) = delete;

    void set_param(const void* value, int index);
    void get_param(void* value, int index);
    // Draws the frame at the host's `time` into `output` and returns when it is there.
    void update(double time, const std::uint32_t* input, std::uint32_t* output);

private:
    qel_frei0r_instance(const qel_frei0r_config& config, unsigned width, unsigned height, double time_scale);

    // Marks the instance in use by the calling thread; false, with the line said once, when
    // another thread's call is in progress.
    bool enter(const char* call);
    void leave() { in_use_.store(false, std::memory_order_release); }
    void fill_black(std::uint32_t* output) const;
    // Makes the scene on the rendering thread; what failed, or empty.
    std::string start_scene();
    // In a process forked since the scene was made: a new thread and scene; false, with the
    // line said, when there can be none here.
    bool restart_after_fork();

    const qel_frei0r_config& config_;
    qel_frei0r_values values_;
    unsigned width_;
    unsigned height_;
    double time_scale_;                        // the host's time unit in seconds
    std::string plugin_path_;
    std::unique_ptr<qel_frei0r_scene> scene_;  // touched on the rendering thread only
    std::atomic<bool> in_use_{false};          // a call is in progress
    std::atomic<bool> told_in_use_{false};     // the refusal's line is said
    pid_t pid_;                                // the process the thread and scene are in
    bool cannot_draw_ = false;                 // no scene after a fork: black frames
    std::unique_ptr<qel_render_thread> thread_;
};

// Seconds per unit of the time a frei0r host passes. frei0r's is the second; ffmpeg's frei0r
// filters (libavfilter) pass milliseconds, which would otherwise fly the tube a thousand times
// too fast, so code in a file named libavfilter gets 0.001. 1 for every other caller.
double qel_frei0r_time_scale_of(const std::string& caller_file);
