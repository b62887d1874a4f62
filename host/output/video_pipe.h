// SPDX-License-Identifier: MIT
// A video made by ffmpeg from raw frames piped to its standard input.
//
// ffmpeg writes to a temporary made for it beside the final name (output/output_file.h,
// keeping the extension, which picks the container); close() waits for it and renames the
// file only when ffmpeg succeeded. A FIFO or a device as the name is given to ffmpeg as it
// is. An object destroyed without close() (an error, a stop) ends ffmpeg and removes the
// temporary.
//
// Thread: one thread at a time (render writes the frames from a worker thread of their own).
// Owns: the ffmpeg process, its input pipe and the temporary it writes.
// Throws: qel_failure (file) naming the file: ffmpeg cannot start, write it, or stops or fails.
// Order: check() before the first frame is rendered; construct, write() each frame in order,
//   close().
#pragma once

#include "output/frame_workers.h"
#include "output/output_file.h"

#include <string>
#include <sys/types.h>

class qel_video_pipe {
public:
    // Where ffmpeg is on PATH, or an empty string.
    static std::string find_ffmpeg();

    // Asks ffmpeg, before any frame is rendered, whether it can write a video under this name
    // (the extension picks the format) at this size: it is run once on an empty input into
    // the temporary name, which is removed again. Throws qel_failure with
    // ffmpeg's reason, naming the user's file, not the temporary.
    static void check(const std::string& ffmpeg, const std::string& path, int width, int height, int fps);

    // Starts ffmpeg. Throws qel_failure when it cannot be started.
    qel_video_pipe(const std::string& ffmpeg, const std::string& path, int width, int height, int fps);
    ~qel_video_pipe();

    qel_video_pipe(const qel_video_pipe&) = delete;
    qel_video_pipe& operator=(const qel_video_pipe&) = delete;

    // Frames in order, bottom-up as GL reads them (ffmpeg flips them). Throws when ffmpeg has
    // stopped taking input.
    void write(const qel_frame& frame);
    // Ends the input, waits for ffmpeg and puts the file in place; throws when ffmpeg failed.
    void close();

private:
    void stop_ffmpeg();

    std::string path_;
    qel_output_file file_;   // ffmpeg writes it by name
    int input_ = -1;
    pid_t child_ = -1;
};
