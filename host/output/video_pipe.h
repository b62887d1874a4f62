// SPDX-License-Identifier: MIT
// A video made by ffmpeg from raw frames piped to its standard input.
//
// ffmpeg writes to a temporary made for it beside the final name (output/output_file.h,
// keeping the extension, which picks the container), run in that folder (held by descriptor);
// close() waits for it and renames the file only when ffmpeg succeeded. A FIFO or a device as
// the name is given to ffmpeg as it is. A name ffmpeg makes more files from, a pattern
// (img%03d.png) or a segmenting format (.m3u8, .mpd), is written by ffmpeg itself under its
// own names, in place. An object destroyed without close() (an error, a second signal) ends
// ffmpeg and removes the temporary.
//
// The video is what the frames are: an odd side is padded with one black row or column (the
// usual 4:2:0 colour format needs even sides), never scaled, and the video is converted and
// tagged as BT.601, limited range, as the y4m stream is. ffmpeg runs in a process group of its
// own, so a Ctrl-C at the terminal reaches qel-host alone, which then closes ffmpeg's input:
// the frames so far become a whole video.
//
// Thread: one thread at a time (render writes the frames from a worker thread of their own).
// Owns: the ffmpeg process, its input pipe and the temporary it writes.
// Throws: qel_failure (file) naming the file: ffmpeg cannot start, write it, or stops or fails.
// Order: check() before the first frame is rendered; construct, write() each frame in order,
//   close().
#pragma once

#include "output/frame_rate.h"
#include "output/frame_workers.h"
#include "output/output_file.h"

#include <cstdint>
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
    // Without `overwrite`, a file at the name is refused.
    static void check(const std::string& ffmpeg, const std::string& path, int width, int height,
                      const qel_frame_rate& fps, bool overwrite = true);

    // Whether ffmpeg writes more files from the name (a pattern, a segmenting format), in
    // place, and the first name it writes then (the name itself for a playlist).
    static bool written_by_name(const std::string& path);
    static std::string first_name_written(const std::string& path);
    // "padded to 642x362" for a frame with an odd side, or empty.
    static std::string size_note(const std::string& path, int width, int height);

    // Starts ffmpeg. Throws qel_failure when it cannot be started.
    qel_video_pipe(const std::string& ffmpeg, const std::string& path, int width, int height, const qel_frame_rate& fps,
                   bool overwrite = true);
    ~qel_video_pipe();

    qel_video_pipe(const qel_video_pipe&) = delete;
    qel_video_pipe& operator=(const qel_video_pipe&) = delete;

    // Frames in order, bottom-up as GL reads them (ffmpeg flips them). Throws when ffmpeg has
    // stopped taking input.
    void write(const qel_frame& frame);
    // Ends the input, waits for ffmpeg and puts the file in place; throws when ffmpeg failed.
    void close();
    // Frames handed to ffmpeg whole.
    std::int64_t frames_written() const { return frames_written_; }

private:
    void stop_ffmpeg();

    std::string path_;
    qel_output_file file_;   // ffmpeg writes it by name
    int input_ = -1;
    pid_t child_ = -1;
    int child_slot_ = -1;
    std::int64_t frames_written_ = 0;
};
