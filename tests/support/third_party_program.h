// SPDX-License-Identifier: MIT
// Running a program that is not ours (ffmpeg, melt, gst-launch-1.0, mpv, or a script that runs
// them) from a test: its plug-in scans confined to what the test names, and a time limit well
// inside ctest's, so that a program that hangs fails its test with a line naming it instead of
// taking the whole test's time. Every test that starts such a program goes through here (C++
// tests call run_third_party; shell scripts call the program qel_third_party_run).
//
// Confined: LADSPA, LV2, DSSI, VST and CLAP folders are an empty folder; FREI0R_PATH (and MLT's
// own name for it) holds only the folders named; GStreamer sees no system plug-ins, only those
// named (linked into a private folder), with a registry file of its own; MLT's module folder
// (MLT_REPOSITORY) holds only the modules named. MLT_DATA is left alone: it holds MLT's data
// files (profiles, presets, module descriptions), which no plug-in code comes with. Everything
// else of the caller's environment passes through.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct third_party_plugins {
    std::vector<std::filesystem::path> frei0r;  // FREI0R_PATH; none: an empty folder
    std::vector<std::string> gstreamer;         // plug-in names, as "coreelements" for libgstcoreelements.so
    std::vector<std::string> mlt;               // module names, as "avformat" for libmltavformat.so
};

struct third_party_options {
    std::filesystem::path folder;                  // working folder of the program
    std::filesystem::path private_folder;          // the confinement's own files; empty: folder
    third_party_plugins plugins;
    std::map<std::string, std::string> env;        // variables set (or replaced) after the confinement's
    std::vector<std::string> unset;                // variables of the caller's not passed on
    int limit_seconds = 60;                        // then the program and what it started are killed
    std::filesystem::path out;                     // standard output to this file; empty: the caller's
    std::filesystem::path err;                     // standard error to this file (out too); empty: the caller's
    bool inherit_input = false;                    // standard input the caller's, not /dev/null
};

struct third_party_result {
    int exit_code = -1;      // the exit status, or 128 + the signal that ended it
    std::string err;         // what the program wrote to options.err, time-out line included
    std::string timed_out;   // empty, or the line saying what did not finish in time
};

// The variables that confine a program's plug-in scans, its links and folders made under
// `private_folder`.
// Throws: std::runtime_error when a named GStreamer plug-in or MLT module is not installed.
std::map<std::string, std::string> third_party_environment(const std::filesystem::path& private_folder,
                                                          const third_party_plugins& plugins);

// Runs `args` (the program first, looked up in PATH) confined, in its own process group, and
// waits at most options.limit_seconds for it. At the limit the whole group is killed, and
// timed_out (also appended to options.err, or written to standard error) names the programs
// of the group still running.
// Throws: std::runtime_error when the confinement cannot be made or fork fails.
third_party_result run_third_party(const std::vector<std::string>& args, const third_party_options& options);
