// SPDX-License-Identifier: MIT
// Running the built qel-host as a separate process, as a user or a script would, and a
// private scratch folder to run it in.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct host_run {
    int exit_code = -1;     // the exit status, or 128 + the signal that ended it
    std::string out;        // standard output
    std::string err;        // standard error (or what the terminal showed, with on_terminal)
};

struct host_run_options {
    host_run_options(std::filesystem::path working_folder) : folder(std::move(working_folder)) {}

    std::filesystem::path folder;                  // working folder of the process
    std::map<std::string, std::string> env;        // variables set (or replaced) for it
    bool on_terminal = false;                      // standard error is a pseudo-terminal
    bool out_on_terminal = false;                  // standard output is one (what it showed is in out)
    bool own_group = false;                        // in a process group of its own, numbered by its pid
};

// Runs qel-host with `args` (the command word first) and waits for it.
host_run run_host(const std::vector<std::string>& args, const host_run_options& options);

// Starts qel-host without waiting; wait_host collects it. Standard output and error go to
// files beside the working folder, never into it.
int start_host(const std::vector<std::string>& args, const host_run_options& options);
host_run wait_host(int pid, const host_run_options& options);
// True once the process started by start_host has ended, without collecting it (wait_host
// does); waits up to `limit`.
bool ended_within(int pid, std::chrono::milliseconds limit);
// The process of render, view or info that runs the plug-in: the worker that the process
// started (qel-host, its supervisor) forks first. Waits for it, up to a few seconds; -1 when
// none came.
int worker_of(int pid);

// The lines of a text file a test plug-in or a run wrote, without their line ends; none when
// the file is missing.
std::vector<std::string> log_lines(const std::filesystem::path& path);

// A fresh empty folder under the system's temporary folder, removed with its contents.
class scratch_folder {
public:
    scratch_folder();
    ~scratch_folder();
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The working folder for qel-host inside the scratch folder (made empty).
    const std::filesystem::path& work() const { return work_; }
    // Every file and folder under work(), as paths relative to it, sorted.
    std::vector<std::string> work_contents() const;

private:
    std::filesystem::path path_;
    std::filesystem::path work_;
};
