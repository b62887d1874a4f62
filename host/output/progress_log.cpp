// SPDX-License-Identifier: MIT
#include "output/progress_log.h"

#include "command_failure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

// Turns each sample into one text block and writes it to a file held in an optional, where empty
// means no log. It is empty from the start for an empty path, and becomes so after a failed write,
// so later writes return at once. The destructor commits the file if it is still held.
qel_progress_log::qel_progress_log(const std::string& path, bool overwrite) : path_(path)
{
    if (path.empty())
        return;
    qel_output_file::settings how;
    // '-': the blocks alone on standard output; the run's report goes to standard error.
    how.take_standard_output = true;
    // A program reads the log while the run writes it.
    how.shown_while_written = true;
    how.replace_existing = overwrite;
    how.when_stopped = "nothing was rendered";
    file_.emplace(path, "--progress " + path, how);
}

qel_progress_log::~qel_progress_log()
{
    // An exception leaving a destructor would end the process, so a qel_failure from the commit is
    // dropped here.
    if (file_) {
        try {
            file_->commit();
        } catch (const qel_failure&) {
        }
    }
}

void qel_progress_log::write(const qel_progress_sample& sample, bool last)
{
    if (!file_)
        return;
    char block[512];
    const int size = std::snprintf(block, sizeof block,
                                   "frame=%lld\ntotal_frames=%lld\nfps=%.2f\nelapsed_seconds=%.2f\n"
                                   "remaining_seconds=%.2f\nprogress=%s\n",
                                   static_cast<long long>(sample.done), static_cast<long long>(sample.total),
                                   sample.fps(), sample.elapsed_seconds, sample.remaining_seconds(),
                                   last ? "end" : "continue");
    // A negative size is snprintf's own failure; cast to size_t it would become a huge length.
    const int error = size < 0 ? EINVAL : file_->write_all(block, std::size_t(size));
    if (error != 0) {
        std::cerr << "qel-host: note: --progress " << path_ << ": writing failed (" << std::strerror(error)
                  << "); no more progress is written there\n";
        file_.reset();
    }
}
