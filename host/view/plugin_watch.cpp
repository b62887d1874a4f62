// SPDX-License-Identifier: MIT
#include "view/plugin_watch.h"

#include "qel_failure.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

// Reports files whose folder events have gone quiet. The constructor opens one non-blocking
// inotify descriptor and adds a watch for each file's folder; each replaced() call drains the
// queue, stamps the files named there, then returns those quiet for the settling time. It must be
// polled repeatedly, since time passes only between calls.
constexpr std::uint32_t rebuild_events = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE;

} // namespace

qel_plugin_watch::qel_plugin_watch(const std::vector<std::string>& files, clock::duration settle) : settle_(settle)
{
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0)
        qel_fail(qel_failure_kind::file, std::string("--watch: inotify cannot be used: ") + std::strerror(errno));
    for (const std::string& file : files) {
        const std::filesystem::path path = std::filesystem::absolute(file);
        watched w;
        w.file = file;
        w.folder = path.parent_path().string();
        w.name = path.filename().string();
        // The folder, not the file: a rebuild often puts a new file under the name.
        w.descriptor = inotify_add_watch(inotify_, w.folder.c_str(), rebuild_events);
        if (w.descriptor < 0) {
            // close() may overwrite errno, and the destructor does not run when a constructor
            // throws, so the descriptor is closed here.
            const int error = errno;
            close(inotify_);
            qel_fail(qel_failure_kind::file,
                     "--watch: the folder " + w.folder + " cannot be watched: " + std::strerror(error));
        }
        files_.push_back(w);
    }
}

qel_plugin_watch::~qel_plugin_watch()
{
    close(inotify_);
}

std::vector<std::string> qel_plugin_watch::replaced(clock::time_point now)
{
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = read(inotify_, buffer, sizeof buffer);
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Records vary in length: the name's padded bytes follow the fixed header.
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->len == 0)
                continue;
            // Files in one folder share a watch descriptor, so the name must match too.
            for (watched& w : files_)
                if (w.descriptor == event->wd && w.name == event->name) {
                    w.pending = true;
                    // Each new event restarts the wait: with 250 ms, events read at 0 and 200 ms
                    // settle at 450 ms.
                    w.last_event = now;
                }
        }
    }
    std::vector<std::string> settled;
    for (watched& w : files_)
        if (w.pending && now - w.last_event >= settle_) {
            w.pending = false;
            settled.push_back(w.file);
        }
    return settled;
}
