// SPDX-License-Identifier: MIT
// Reading frames back on a thread of their own, in a second context that shares the
// renderer's renderbuffers (used by the readers of threaded_readers.h).
//
// On a software rasteriser a read in the rendering context waits for everything that context
// has queued, the frame drawn after the one read included. Here the second context waits for
// the fence of the frame it reads: the rendering thread draws frame N+1 while frame N is
// still being rasterised and then copied out.
//
// Thread: read(), release_all_but(), wait_drawn() and the destructor on the rendering thread,
//   its context current; the reading happens on the thread this makes.
// Owns: that thread and its context, the context's framebuffers over the renderbuffers read,
//   and the fences of the frames not yet read (deleted in the rendering context).
// Throws: qel_failure (gl) from read() when no fence can be placed, from take() when a read
//   failed or the second context could not be made; finish_work() rethrows what the work threw.
// Order: read() places a fence behind the frame's commands and hands both to the thread, which
//   waits for the fence and reads the renderbuffer, at once or once the frame is released;
//   take() hands the frames back oldest first.
#pragma once

#include "gl/headless_gl.h"
#include "gl/read_frame.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

class qel_reader_thread {
public:
    // `renderer` is the context current on the calling thread, which draws the frames; it
    // must outlive the reader. When the second context cannot be made, take() throws
    // qel_failure (gl).
    qel_reader_thread(qel_headless_gl& renderer, int width, int height);
    ~qel_reader_thread();

    qel_reader_thread(const qel_reader_thread&) = delete;
    qel_reader_thread& operator=(const qel_reader_thread&) = delete;

    // Waits until the thread has tried to make its context; false if it could not, and then
    // the thread has ended.
    bool has_context();
    // Work for a context of the share group, one piece at a time: the thread does it, ahead
    // of any frame to read, once its context is current, unless finish_work() comes first and
    // does it on the calling thread. finish_work() waits for it and rethrows what it threw.
    void begin_work(std::function<void()> work);
    void finish_work();
    // Reads renderbuffer `colour_buffer`, whose frame the calling thread has just drawn, into
    // `frame` (of the size given above): at once (`now`), or once released below or taken.
    void read(std::uint32_t colour_buffer, std::shared_ptr<qel_frame> frame, bool now = true);
    // Lets the thread read every frame given to read() but the `newest` ones.
    void release_all_but(std::size_t newest);
    // Waits, in the calling thread's context, until the frame given to read() `before_newest`
    // calls ago is drawn, unless it is released already.
    void wait_drawn(std::size_t before_newest);
    // Frames given to read() and not yet taken.
    std::size_t in_flight() const;
    // The oldest frame given to read() and not yet taken, once it is read (released first if it
    // was not). Throws qel_failure (gl) if a read failed.
    std::shared_ptr<qel_frame> take();

private:
    struct job {
        std::uint32_t colour_buffer = 0;
        void* fence = nullptr;
        std::shared_ptr<qel_frame> frame;
        bool released = true;   // may be read
        bool done = false;
    };

    enum class work_state { none, waiting, running, done };

    void run(const qel_headless_gl& renderer);
    // Runs the work begun, its lock released meanwhile.
    void do_work(std::unique_lock<std::mutex>& lock);
    void read_one(job& work);

    int width_;
    int height_;
    qel_headless_gl context_;
    // The reading context's framebuffer for each renderbuffer it has read: framebuffers are
    // not shared between contexts.
    std::unordered_map<std::uint32_t, std::uint32_t> framebuffers_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<job> jobs_;   // oldest first; the thread reads the first not done
    bool stopping_ = false;
    enum class context_state { being_made, current, failed } context_state_ = context_state::being_made;
    std::exception_ptr failure_;
    std::function<void()> work_;
    work_state work_state_ = work_state::none;
    std::exception_ptr work_failure_;
    std::thread thread_;
};
