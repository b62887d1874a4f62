// SPDX-License-Identifier: MIT
// A new build of view's plug-in tried in a process of its own before view loads it (view
// --watch): forked from view, the process keeps no file of view's open (the display's
// connection, the OSC socket, the watch), makes a headless GL context of its own, then loads
// the build, checks its inputs against the running module's, gives it the running values,
// prepares it and draws one frame. A build that crashes there, hangs past the time limit or
// ends the process is refused without view being touched; one that passes is then loaded in
// view itself.
//
// The process says how far it got over a pipe, a line a stage, so that a refusal names the
// stage: "crashed (signal 11) in prepare", "did not finish prepare within 10 s".
//
// Thread: the window's; poll() never blocks, so the window goes on drawing meanwhile.
// Owns: the trial's process (and its process group), killed and reaped when it goes.
#pragma once

#include "scene/input_value.h"
#include "scene/module_scene.h"

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

class qel_reload_trial {
public:
    enum class outcome { running, passed, failed };

    // `module_inputs` and `child_inputs` are the running module's and child module's inputs as
    // qel_input_signature() writes them (empty: no child module).
    qel_reload_trial(const qel_scene_settings& settings, const std::vector<qel_input_value>& live,
                     const std::string& module_inputs, const std::string& child_inputs, double time_limit_seconds);
    ~qel_reload_trial();

    qel_reload_trial(const qel_reload_trial&) = delete;
    qel_reload_trial& operator=(const qel_reload_trial&) = delete;

    outcome poll();
    // Why it failed: one line.
    const std::string& why() const { return why_; }

private:
    void read_report();
    void fail(std::string why);

    pid_t pid_ = -1;
    int report_ = -1;
    std::string report_text_;
    std::string why_;
    outcome outcome_ = outcome::running;
    std::chrono::steady_clock::time_point deadline_;
    double time_limit_seconds_;
};

// "position:float,tex0:texture,..." of a session's inputs: what two builds of a module must
// agree on for one to take over from the other.
std::string qel_input_signature(qel_module_session& session);
