// SPDX-License-Identifier: MIT
// The outputs of one render run: the frame files in --out (and that folder, when the run made
// it), the contact sheet, the video made by ffmpeg and the y4m stream, each fed with every
// frame once it is read back by threads of its own (encoders for the files and the sheet, one
// feed for the video, one for the stream), so that writing overlaps the rendering of the next
// frames.
//
// Thread: the rendering thread calls every member; the feeding threads write the files,
//   the sheet's tiles and the streams.
// Owns: the --out folder it made, the y4m stream, the sheet, the video pipe (and ffmpeg), the
//   record of the frame files written, and the threads that feed them, declared after what
//   they write so that they stop first.
// Throws: qel_failure naming the option: from the constructor, check() and start() when an
//   output is refused; from finish_frames() the first failure of an output while writing
//   (the frame files' first, then the video's, then the stream's); from complete().
// Order: construct (refused before anything is loaded), check() once the plug-in is loaded,
//   start() before the first frame, take() each frame read back while failed() is false,
//   finish_frames(), then complete() for a run that succeeded. Destroyed without complete():
//   the feeds stop, ffmpeg is ended, temporaries go, and the folder made goes if it is empty.
#pragma once

#include "commands/render_options.h"
#include "gl/read_frame.h"
#include "output/contact_sheet.h"
#include "output/frame_workers.h"
#include "output/output_folders.h"
#include "output/video_pipe.h"
#include "output/written_frames.h"
#include "output/y4m_stream.h"

#include <cstddef>
#include <optional>
#include <string>

class qel_render_outputs {
public:
    // Looks for ffmpeg when --video asks for it (refused without), then opens the y4m stream:
    // with '-' it claims standard output before anything could print to it.
    explicit qel_render_outputs(const qel_render_options& options);

    qel_render_outputs(const qel_render_outputs&) = delete;
    qel_render_outputs& operator=(const qel_render_outputs&) = delete;

    // In this order: makes the --out folder, refuses frame files of another run in it (unless
    // --clean-out), refuses a missing folder of --sheet or --video, asks ffmpeg whether it
    // can write the video.
    void check();
    // The sheet, ffmpeg and the feeding threads.
    void start();

    // Hands the frame to every output that takes it; an output that has failed drops it.
    // A failure travels one way: failed(), asked once a frame, stops the run, and
    // finish_frames() throws it.
    void take(qel_frame_ptr frame);
    // Whether any output has failed: the run renders no further frame.
    bool failed() const;
    // Waits until every frame taken is written; throws the first failure of any output.
    void finish_frames();
    // After finish_frames: the frame files written.
    const qel_written_frames& written() const { return written_; }
    // With --clean-out, after finish_frames: removes the frame files of runs of another length
    // from --out and says how many, or nothing when there were none.
    std::string clean_out() const;
    // After finish_frames: writes the sheet, puts the video and the stream in place, keeps the
    // folder made.
    void complete();
    // After finish_frames, for a run stopped by a signal: ffmpeg's input is closed, so the
    // frames it has are finished into a whole video under its name. Says what it holds (or
    // why it could not be finished); empty without --video.
    std::string keep_interrupted_video();

    // Frames the outputs usually hold at once: about one for each thread that takes them.
    static std::size_t frames_usually_held(const qel_render_options& options);

private:
    void encode(const qel_frame& frame);

    const qel_render_options& options_;
    std::string ffmpeg_;              // for --video
    qel_output_folders folders_;     // goes last: after everything put in --out
    std::optional<qel_y4m_stream> y4m_;
    std::optional<qel_contact_sheet> sheet_;
    std::optional<qel_video_pipe> video_;
    qel_written_frames written_;
    std::optional<qel_frame_workers> encoders_;
    std::optional<qel_frame_workers> video_feed_;
    std::optional<qel_frame_workers> y4m_feed_;
};
