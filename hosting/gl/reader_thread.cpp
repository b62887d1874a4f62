// SPDX-License-Identifier: MIT
#include "gl/reader_thread.h"

#include "qel_failure.h"

// Copies drawn frames out of renderbuffers on a second thread, through a queue of jobs guarded by
// one mutex and announced by one condition variable. The rendering thread adds jobs at the back
// and takes them from the front; the second thread reads the first job not yet done and marks it
// done, so frames leave in the order they came. A job is read only once it is released. The same
// loop runs the borrowed work between reads, and a failed read is stored for take() to rethrow on
// the rendering thread.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <utility>

qel_reader_thread::qel_reader_thread(qel_headless_gl& renderer, int width, int height)
    : width_(width), height_(height)
{
    // Made on the thread, so that the rendering thread goes on meanwhile; a failure reaches
    // the first take().
    thread_ = std::thread([this, &renderer] { run(renderer); });
}

qel_reader_thread::~qel_reader_thread()
{
    {
        // Set under the mutex: otherwise the thread could test its condition, miss the change and
        // then sleep through the notification, and join() would never return.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Once the thread has ended nothing else touches jobs_, so the loop below needs no lock.
    thread_.join();
    // Fences of frames never read belong to the share group: any of its contexts may delete
    // them, and the rendering context is current here.
    for (job& work : jobs_)
        if (!work.done && work.fence != nullptr)
            glDeleteSync(static_cast<GLsync>(work.fence));
}

void qel_reader_thread::read(std::uint32_t colour_buffer, std::shared_ptr<qel_frame> frame, bool now)
{
    // The fence covers the commands issued before it in this context, so read() belongs right
    // after the frame's drawing and before that of the next.
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (fence == nullptr)
        qel_fail(qel_failure_kind::gl, "cannot place a fence behind frame " + std::to_string(frame->index));
    // Another context's wait for the fence ends only once the commands before it are sent.
    glFlush();
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(job{colour_buffer, fence, std::move(frame), now, false});
    }
    changed_.notify_all();
}

void qel_reader_thread::release_all_but(std::size_t newest)
{
    {
        std::lock_guard lock(mutex_);
        // Written as a sum because the sizes are unsigned: jobs_.size() - newest would wrap round
        // when fewer jobs are queued. With three jobs and newest = 2 only job 0 is released; with
        // two or fewer, none.
        for (std::size_t i = 0; i + newest < jobs_.size(); ++i)
            jobs_[i].released = true;
    }
    changed_.notify_all();
}

void qel_reader_thread::wait_drawn(std::size_t before_newest)
{
    GLsync fence = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (before_newest < jobs_.size()) {
            const job& work = jobs_[jobs_.size() - 1 - before_newest];
            // Not released: the thread neither waits for the fence nor deletes it yet.
            if (!work.released)
                fence = static_cast<GLsync>(work.fence);
        }
    }
    // Waited for without the mutex, so that the thread can go on finishing jobs. The fence lives
    // that long because only the calling thread releases jobs, and an unreleased job keeps its
    // fence.
    if (fence != nullptr)
        glClientWaitSync(fence, 0, GL_TIMEOUT_IGNORED);
}

void qel_reader_thread::begin_work(std::function<void()> work)
{
    {
        std::lock_guard lock(mutex_);
        // Overwrites the previous piece, so that one must have been through finish_work() first:
        // the thread may still be running it.
        work_ = std::move(work);
        work_state_ = work_state::waiting;
        work_failure_ = nullptr;
    }
    changed_.notify_all();
}

void qel_reader_thread::finish_work()
{
    std::unique_lock lock(mutex_);
    // Still waiting means the thread has not picked the work up, or has ended because its context
    // could not be made; without this branch the second case would wait for ever.
    if (work_state_ == work_state::waiting)
        do_work(lock);
    changed_.wait(lock, [this] { return work_state_ == work_state::done || work_state_ == work_state::none; });
    work_state_ = work_state::none;
    work_ = nullptr;
    // Emptied before the rethrow, so that a later finish_work() does not throw the same failure
    // again.
    if (auto failure = std::exchange(work_failure_, nullptr))
        std::rethrow_exception(failure);
}

void qel_reader_thread::do_work(std::unique_lock<std::mutex>& lock)
{
    // Claimed before the lock is let go, so that the reader thread and finish_work() cannot both
    // run the same piece.
    work_state_ = work_state::running;
    lock.unlock();
    std::exception_ptr failure;
    try {
        work_();
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();
    work_failure_ = failure;
    work_state_ = work_state::done;
    changed_.notify_all();
}

bool qel_reader_thread::has_context()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return context_state_ != context_state::being_made; });
    return context_state_ == context_state::current;
}

std::size_t qel_reader_thread::in_flight() const
{
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

std::shared_ptr<qel_frame> qel_reader_thread::take()
{
    std::unique_lock lock(mutex_);
    // The thread passes over an unreleased job, so waiting for one without releasing it would
    // never end.
    if (!jobs_.empty() && !jobs_.front().released) {
        jobs_.front().released = true;
        changed_.notify_all();
    }
    changed_.wait(lock, [this] { return failure_ || jobs_.empty() || jobs_.front().done; });
    // The failure is not cleared: every later take() throws it again, even when frames read
    // earlier are still queued.
    if (failure_)
        std::rethrow_exception(failure_);
    if (jobs_.empty())
        return nullptr;
    std::shared_ptr<qel_frame> frame = std::move(jobs_.front().frame);
    jobs_.pop_front();
    return frame;
}

void qel_reader_thread::run(const qel_headless_gl& renderer)
{
    try {
        context_.create_sharing(renderer);
        context_.make_current();
    } catch (const qel_failure& failure) {
        std::lock_guard lock(mutex_);
        failure_ = std::make_exception_ptr(
            qel_failure(qel_failure_kind::gl, std::string("no second GL context to read frames back with: ")
                                                  + failure.what()));
        context_state_ = context_state::failed;
        changed_.notify_all();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        context_state_ = context_state::current;
    }
    changed_.notify_all();
    for (;;) {
        job* work = nullptr;
        {
            std::unique_lock lock(mutex_);
            const auto next = [this]() -> job* {
                // In order: the first not read, once it may be.
                for (job& candidate : jobs_)
                    if (!candidate.done)
                        return candidate.released ? &candidate : nullptr;
                return nullptr;
            };
            changed_.wait(lock, [&] { return stopping_ || work_state_ == work_state::waiting || next() != nullptr; });
            // Tested first, so that stopping does not wait for queued frames; the destructor
            // deletes their fences.
            if (stopping_)
                break;
            if (work_state_ == work_state::waiting) {
                do_work(lock);
                continue;
            }
            // Stays where it is until it is done: the other thread takes only done jobs from
            // the front and adds at the back, which moves no other element of a deque.
            work = next();
        }
        try {
            read_one(*work);
        } catch (...) {
            std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            changed_.notify_all();
            break;
        }
        {
            // Setting this under the mutex also publishes the pixels: take() sees done under the
            // same mutex, and with it the bytes written before.
            std::lock_guard lock(mutex_);
            work->done = true;
        }
        changed_.notify_all();
    }
    // Framebuffer names mean something only in the context that made them, so they are deleted
    // while it is still current.
    for (const auto& [colour_buffer, framebuffer] : framebuffers_)
        glDeleteFramebuffers(1, &framebuffer);
    framebuffers_.clear();
    context_.release();
}

void qel_reader_thread::read_one(job& work)
{
    auto fence = static_cast<GLsync>(work.fence);
    const GLenum waited = glClientWaitSync(fence, 0, GL_TIMEOUT_IGNORED);
    // Deleted and cleared before anything below can throw, so that the destructor, which finds a
    // failed job still not done, does not delete the fence twice.
    glDeleteSync(fence);
    work.fence = nullptr;
    if (waited == GL_WAIT_FAILED)
        qel_fail(qel_failure_kind::gl, "waiting for frame " + std::to_string(work.frame->index) + " to be drawn failed");
    auto [found, made] = framebuffers_.try_emplace(work.colour_buffer, 0);
    // Only the first read of a renderbuffer sets up a framebuffer; with three in rotation, the
    // fourth frame finds the one made for the first.
    if (made) {
        glGenFramebuffers(1, &found->second);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, found->second);
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, work.colour_buffer);
        if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            qel_fail(qel_failure_kind::gl, "the read-back context cannot read the frames' renderbuffer");
    } else {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, found->second);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Writes width * height * 4 bytes, rows without padding: a 1920 by 1080 frame needs room for
    // 8,294,400.
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, work.frame->rgba.data());
    if (glGetError() != GL_NO_ERROR)
        qel_fail(qel_failure_kind::gl, "reading frame " + std::to_string(work.frame->index) + " back failed");
}
