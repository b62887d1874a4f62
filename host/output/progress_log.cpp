// SPDX-License-Identifier: MIT
#include "output/progress_log.h"

#include "command_failure.h"

#include <cerrno>
#include <cstring>
#include <iostream>

// Writes blocks of key=value lines to a stream that the constructor picks: none, standard output
// or a file it opens itself. A null file_ means there is no log, and write() puts it back to null
// after a failed write, so one failure stops the log without ending the run.
qel_progress_log::qel_progress_log(const std::string& path) : path_(path)
{
    if (path.empty())
        return;
    if (path == "-") {
        file_ = stdout;
        return;
    }
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr)
        fail_runtime("--progress " + path + ": cannot be opened for writing: " + std::strerror(errno));
    own_file_ = true;
}

qel_progress_log::~qel_progress_log()
{
    if (own_file_)
        std::fclose(file_);
}

void qel_progress_log::write(const qel_progress_sample& sample, bool last)
{
    if (file_ == nullptr)
        return;
    // Standard output may hold the run's report too: what it has queued goes first.
    if (file_ == stdout)
        std::cout.flush();
    const int written = std::fprintf(file_,
                                     "frame=%lld\ntotal_frames=%lld\nfps=%.2f\nelapsed_seconds=%.2f\n"
                                     "remaining_seconds=%.2f\nprogress=%s\n",
                                     static_cast<long long>(sample.done), static_cast<long long>(sample.total),
                                     sample.fps(), sample.elapsed_seconds, sample.remaining_seconds(),
                                     last ? "end" : "continue");
    if (written < 0 || std::fflush(file_) != 0) {
        // Saved before the note is printed, since output to std::cerr may change errno.
        const int error = errno;
        std::cerr << "qel-host: note: --progress " << path_ << ": writing failed (" << std::strerror(error)
                  << "); no more progress is written there\n";
        if (own_file_)
            std::fclose(file_);
        // Later calls now return at once, and the destructor cannot close the file a second time.
        file_ = nullptr;
        own_file_ = false;
    }
}
