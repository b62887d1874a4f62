// SPDX-License-Identifier: MIT
// The plug-in files of qel-host view --watch, watched for a rebuild: inotify on each file's
// folder, for the file's name, the ways a build puts a new file there (written and closed,
// moved in over it, created, as a linker or `cp` or `install` does it). A rebuild is a burst of
// such events; a file counts as replaced once its events have been quiet for a settling time,
// so that a reload reads the whole new file, not a linker's half-written one.
//
// Thread: the one that made it, for every call; polled between frames, it never blocks.
// Owns: the inotify descriptor.
// Throws: the constructor throws qel_failure (file) when a folder cannot be watched,
//   naming it.
#pragma once

#include <chrono>
#include <string>
#include <vector>

class qel_plugin_watch {
public:
    using clock = std::chrono::steady_clock;

    // `settle`: how long a file's events must be quiet before it counts as replaced.
    explicit qel_plugin_watch(const std::vector<std::string>& files,
                              clock::duration settle = std::chrono::milliseconds(250));
    ~qel_plugin_watch();

    qel_plugin_watch(const qel_plugin_watch&) = delete;
    qel_plugin_watch& operator=(const qel_plugin_watch&) = delete;

    // Reads the events waiting; returns the files (as given) replaced and settled by `now`,
    // each once a burst.
    std::vector<std::string> replaced(clock::time_point now = clock::now());

private:
    struct watched {
        std::string file;          // as given
        std::string folder;
        std::string name;          // in the folder
        int descriptor = -1;       // of the folder's watch
        bool pending = false;      // events since the last report
        clock::time_point last_event;
    };
    int inotify_ = -1;
    clock::duration settle_;
    std::vector<watched> files_;
};
