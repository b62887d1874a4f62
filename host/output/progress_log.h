// SPDX-License-Identifier: MIT
// Progress for programs, `qel-host render --progress FILE|-`: a block of key=value lines every
// half second of the run and one at its end, each block closed by a progress= line:
//
//   frame=2060                  frames done
//   total_frames=10000          frames this run renders
//   fps=44.61                   frames a second so far
//   elapsed_seconds=46.18       since the first frame began
//   remaining_seconds=177.30    at that rate (-1 before there is a rate)
//   progress=continue           or "end" in the last block
//
// Lines end in '\n' and each block is flushed whole, so a reader on a FIFO or a pipe sees it
// at once. A reader that goes away does not end the run: the log stops and a note says so.
// The file is written through output/output_file.h: it takes its name as soon as it is made
// (never through a link at the name), a FIFO waits for its reader, and with '-' the blocks
// alone go to standard output, everything else qel-host prints to standard error.
// Thread: one thread only (the rendering thread).
// Owns: the file.
// Throws: the constructor, qel_failure (a file failure, exit code 1) naming --progress when
// the file cannot be opened for writing, or is there already without `overwrite`.
#pragma once

#include "output/progress_sample.h"

#include "output/output_file.h"

#include <optional>
#include <string>

class qel_progress_log {
public:
    // `path` empty: no log.
    explicit qel_progress_log(const std::string& path, bool overwrite = true);
    ~qel_progress_log();

    qel_progress_log(const qel_progress_log&) = delete;
    qel_progress_log& operator=(const qel_progress_log&) = delete;

    bool open() const { return file_.has_value(); }
    void write(const qel_progress_sample& sample, bool last);

private:
    std::string path_;
    std::optional<qel_output_file> file_;
};
