// SPDX-License-Identifier: MIT
// qel-host view running in the background on the private Xvfb server, driven from outside as a
// performer drives it: Open Sound Control messages sent with liblo's oscsend (run as a
// third-party program), its screenshots asked for by /qel/screenshot and waited for by the line
// that names each, its standard output and error read as they grow. Every wait has a bound.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

class running_view {
public:
    // Starts `qel-host view ARGS --osc 0` in `folder` (its working folder) and waits for the
    // line giving its port. started() says whether it came.
    running_view(const std::filesystem::path& folder, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env = {});
    ~running_view();

    running_view(const running_view&) = delete;
    running_view& operator=(const running_view&) = delete;

    bool started() const { return port_ > 0; }
    int port() const { return port_; }

    // oscsend 127.0.0.1 PORT PATH TYPES ARGS...; false (with a test failure) when it fails.
    bool send(const std::vector<std::string>& message);
    // /qel/screenshot, then the file it was written to once its line is out; empty when none
    // came within the bound.
    std::filesystem::path screenshot();
    // Waits for `text` in standard output (or error) from `from` on; false at the bound.
    bool wait_for_out(const std::string& text, std::size_t from = 0);
    bool wait_for_err(const std::string& text, std::size_t from = 0);

    std::string out() const;
    std::string err() const;
    // Escape's way out, by /qel/... not being one: SIGTERM, then the exit status (-1: killed).
    int stop();

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    int port_ = 0;
};
