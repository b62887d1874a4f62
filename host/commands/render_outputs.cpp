// SPDX-License-Identifier: MIT
#include "commands/render_outputs.h"

#include "command_failure.h"
#include "output/frame_files.h"
#include "output/output_claims.h"
#include "output/png_output.h"

#include <algorithm>
#include <filesystem>

namespace {

// Frames waiting for an encoder, beyond one per encoder thread, and frames waiting for ffmpeg
// or the y4m stream's reader.
constexpr std::size_t extra_queued_frames = 2;
constexpr std::size_t queued_video_frames = 3;

// The name is made from the length of the whole run, not of the range rendered, so separate ranges
// of one run get names that fit together.
std::string frame_path(const std::string& dir, std::int64_t index, long long frames)
{
    return (std::filesystem::path(dir) / qel_frame_file_name(index, frames)).string();
}

// Each encoder thread holds the frame it encodes and buffers of its own for it (the file, up
// to about 0.9 times the frame's bytes, and a band of filtered rows), so by default there are
// no more of them than the memory budget allows.
int encoder_threads(const qel_render_options& options)
{
    // A count given by the user is taken as it is; the memory budget limits only the default.
    if (options.encoder_threads > 0)
        return options.encoder_threads;
    // Twice the frame's bytes stands for the frame and its buffers. At 3840 by 2160 that is
    // 66,355,200 bytes, so the budget of 1 GiB allows 16 encoders however many CPUs there are. A
    // frame too big for the budget makes the division 0, which the outer max turns into one
    // encoder.
    const std::size_t per_encoder = std::size_t(options.width) * std::size_t(options.height) * 4 * 2;
    return int(std::max<std::size_t>(1, std::min(std::size_t(qel_encoder_thread_count()),
                                                 qel_render_queued_bytes / per_encoder)));
}

// Every output against every input and every other output, and against the files already
// at their names, before anything is opened.
void claim_outputs(const qel_render_options& options)
{
    qel_output_claims claims(options.overwrite);
    claims.input("--plugin " + options.scene.plugin_path, options.scene.plugin_path);
    if (options.scene.child == qel_child_kind::module)
        claims.input("--child " + options.scene.child_plugin_path, options.scene.child_plugin_path);
    for (const auto& [label, file] : options.inputs.files())
        claims.input(label, file);
    claims.frame_folder("--out " + options.out_dir, options.out_dir, options.frames, options.rendered.first,
                        options.rendered.last);
    claims.output("--sheet " + options.sheet, options.sheet);
    if (qel_video_pipe::written_by_name(options.video))
        claims.output_by_name("--video " + options.video, options.video,
                              qel_video_pipe::first_name_written(options.video));
    else
        claims.output("--video " + options.video, options.video);
    claims.output("--y4m " + options.y4m, options.y4m);
    claims.output("--progress " + options.progress.log, options.progress.log);
    claims.check("nothing was rendered");
}

} // namespace

qel_render_outputs::qel_render_outputs(const qel_render_options& options)
    : options_(options), written_(options.rendered.first, options.rendered.last, options.frames)
{
    claim_outputs(options);
    if (!options.video.empty()) {
        // Looked up before the y4m stream is opened, so a missing ffmpeg refuses the run with no
        // stream begun. The path is kept for check() and start().
        ffmpeg_ = qel_video_pipe::find_ffmpeg();
        if (ffmpeg_.empty())
            fail_runtime("--video " + options.video + ": ffmpeg is not installed (on Debian: apt-get install "
                         "ffmpeg); nothing was rendered");
    }
    if (!options.y4m.empty()) {
        // Checked here and not in check() with the other folders, because the stream is opened on
        // the next line.
        qel_require_output_folder(options.y4m, "--y4m");
        y4m_.emplace(options.y4m, options.width, options.height, options.fps, options.y4m_chroma,
                     options.overwrite);
    }
}

void qel_render_outputs::check()
{
    folders_.make(options_.out_dir, "--out");
    // With --clean-out the other run's files are let through here and stay until clean_out() is
    // called.
    if (!options_.out_dir.empty() && !options_.clean_out)
        qel_refuse_other_run_frames(options_.out_dir, options_.frames);
    qel_require_output_folder(options_.sheet, "--sheet");
    qel_require_output_folder(options_.video, "--video");
    if (!options_.video.empty())
        qel_video_pipe::check(ffmpeg_, options_.video, options_.width, options_.height, options_.fps,
                              options_.overwrite);
}

void qel_render_outputs::start()
{
    const int width = options_.width;
    const int height = options_.height;
    // Made before the encoders: the condition below tests it, and encode() adds to it from their
    // threads.
    if (!options_.sheet.empty())
        sheet_.emplace(options_.frames, width, height);
    if (!options_.out_dir.empty() || sheet_) {
        const int threads = encoder_threads(options_);
        // The queue is sized as one frame per thread and two more, cut to the budget: 8 threads at
        // 512 by 512 ask for 10 frames of 1 MiB, far below the 1024 that fit.
        encoders_.emplace(threads,
                          qel_render_frames_within_budget(std::size_t(threads) + extra_queued_frames, width, height),
                          [this](const qel_frame& frame) { encode(frame); });
    }
    if (!options_.video.empty()) {
        video_.emplace(ffmpeg_, options_.video, width, height, options_.fps, options_.overwrite);
        // One worker, because a stream takes its frames one after another and in order. The
        // encoders can be many, since each frame file carries its index in its name.
        video_feed_.emplace(1, qel_render_frames_within_budget(queued_video_frames, width, height),
                            [this](const qel_frame& frame) { video_->write(frame); });
    }
    // The stream has been open since the constructor; only its feed starts here.
    if (y4m_)
        y4m_feed_.emplace(1, qel_render_frames_within_budget(queued_video_frames, width, height),
                          [this](const qel_frame& frame) { y4m_->write(frame); });
}

void qel_render_outputs::take(qel_frame_ptr frame)
{
    // A frame an output refuses needs nothing more here: the failure that made it refuse
    // shows in failed() and is thrown by finish_frames().
    if (video_feed_)
        (void)video_feed_->push(frame);
    if (y4m_feed_)
        (void)y4m_feed_->push(frame);
    // Last of the three, because the pointer is moved away and the frame must not be used after
    // it. Without --out, encoders exist only when start() made the sheet, so sheet_ is set when it
    // is asked, and the frames it does not want skip the encoders.
    if (encoders_ && (!options_.out_dir.empty() || sheet_->wants(frame->index)))
        (void)encoders_->push(std::move(frame));
}

bool qel_render_outputs::failed() const
{
    // Before start() no feed exists, so the answer is false.
    return (encoders_ && encoders_->failed()) || (video_feed_ && video_feed_->failed())
           || (y4m_feed_ && y4m_feed_->failed());
}

void qel_render_outputs::finish_frames()
{
    // The encoders add the sheet's tiles too, so complete() can write a whole sheet only after
    // this wait.
    if (encoders_)
        encoders_->finish();
    if (video_feed_)
        video_feed_->finish();
    if (y4m_feed_)
        y4m_feed_->finish();
}

std::string qel_render_outputs::clean_out() const
{
    return qel_stale_frames_note(qel_remove_stale_frames(options_.out_dir, options_.frames), options_.out_dir);
}

void qel_render_outputs::complete()
{
    if (sheet_)
        sheet_->write(options_.sheet, "--sheet " + options_.sheet, options_.overwrite);
    if (video_)
        video_->close();
    if (y4m_)
        y4m_->close();
    // Kept last: when a step above throws, the folder is not yet marked as kept and still goes if
    // it is empty.
    folders_.keep();
}

// Reckoned from the options alone, because the run asks for it before start() has made any feed.
// The outputs share the same frames, so the largest taker counts and not the sum: 8 encoders with
// a video give 8, a sheet with a video gives 3, and no output gives 0.
std::size_t qel_render_outputs::frames_usually_held(const qel_render_options& options)
{
    std::size_t takers = 0;
    if (!options.out_dir.empty())
        takers = std::size_t(encoder_threads(options));
    else if (!options.sheet.empty())
        takers = 1;
    if (!options.video.empty() || !options.y4m.empty())
        takers = std::max(takers, queued_video_frames);
    return takers;
}

// Runs on the encoder threads, several at once for different frames.
void qel_render_outputs::encode(const qel_frame& frame)
{
    if (!options_.out_dir.empty()) {
        qel_write_png(frame_path(options_.out_dir, frame.index, options_.frames), frame.rgba.data(), frame.width,
                      frame.height, true);
        // Marked after the write, so a frame whose file failed by throwing is not recorded as
        // written.
        written_.mark(frame.index);
    }
    // With --out every frame taken comes this way, so add() is also given frames that take() never
    // asked the sheet about.
    if (sheet_)
        sheet_->add(frame);
}

std::string qel_render_outputs::keep_interrupted_video()
{
    if (!video_)
        return {};
    const std::int64_t frames = video_->frames_written();
    // The run is already ending by a signal, so a failure to finish the video becomes part of the
    // closing note instead of a second error.
    try {
        video_->close();
    } catch (const qel_failure& failure) {
        return std::string("the video could not be finished (") + failure.what() + ")";
    }
    // Dropped once closed, so nothing later closes the same pipe again; complete() passes over an
    // empty video_.
    video_.reset();
    return "the video " + options_.video + " holds the " + std::to_string(frames) + (frames == 1 ? " frame" : " frames")
           + " rendered";
}
