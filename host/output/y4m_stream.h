// SPDX-License-Identifier: MIT
// A YUV4MPEG2 stream of the run's frames, for `qel-host render --y4m FILE|-`, which players and
// encoders read with no further arguments (`| ffmpeg -i - out.mp4`, `| mpv -`).
//
// The header says W, H, F (the --fps rate), progressive frames, square pixels, the chroma
// layout (C420jpeg or C444, with the XYSCSS tag that some readers want) and
// XCOLORRANGE=LIMITED. The matrix, BT.601, has no tag in the format: it is the one readers
// assume (see yuv_frame.h).
//
// Where the frames go:
// - "-": standard output. The stream keeps the process's standard output to itself: file
//   descriptor 1 is pointed at standard error when the stream opens, so the run's report, and
//   anything a plug-in prints, cannot land among the frames.
// - an existing FIFO or character device: written directly, as the reader at its far end
//   expects;
// - any other path: written under a temporary name beside it and renamed by close(), so a
//   stopped or failed run leaves no half-written file. A file or link already at the name is
//   replaced, never written through.
// output/output_file.h does all three.
//
// Writing relies on SIGPIPE being ignored (qel_render_stop does it for a run): a reader that
// quits ends the run with a one-line failure, not a signal.
//
// Thread: one thread at a time (render writes the frames from a worker thread of their own).
// Owns: the output file, and standard output when the stream is '-'.
// Throws: qel_failure (file) naming --y4m and the path.
// Order: construct, write() each frame in order, close().
#pragma once

#include "gl/read_frame.h"
#include "output/frame_rate.h"
#include "output/output_file.h"
#include "output/yuv_frame.h"

#include <cstdint>
#include <optional>
#include <string>

class qel_y4m_stream {
public:
    // Opens the destination. Throws qel_failure naming --y4m and the path
    // when it cannot be written.
    qel_y4m_stream(const std::string& path, int width, int height, int fps, qel_chroma_layout layout);
    // The same at a rate of any form (F30000:1001), refusing a file at the name unless `overwrite`.
    qel_y4m_stream(const std::string& path, int width, int height, const qel_frame_rate& fps, qel_chroma_layout layout,
                   bool overwrite);
    // Without close(): closes, and removes the temporary file.
    ~qel_y4m_stream();

    qel_y4m_stream(const qel_y4m_stream&) = delete;
    qel_y4m_stream& operator=(const qel_y4m_stream&) = delete;

    // The stream header, its closing newline included.
    static std::string header(int width, int height, int fps, qel_chroma_layout layout);
    static std::string header(int width, int height, const qel_frame_rate& fps, qel_chroma_layout layout);

    // Frames in order, bottom-up as GL reads them. Writes the header before the first. Throws
    // qel_failure when the reader has gone or the file cannot be written.
    void write(const qel_frame& frame);
    // Ends the stream and, for a file, puts it in place. Throws when that fails.
    void close();

    std::int64_t frames_written() const { return frames_written_; }

private:
    void write_bytes(const std::uint8_t* data, std::size_t size);

    std::string path_;
    std::string header_;
    qel_yuv_planes planes_;
    std::optional<qel_output_file> file_;   // none once closed
    std::int64_t frames_written_ = 0;
};
