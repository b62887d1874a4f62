// SPDX-License-Identifier: MIT
// A pool of threads that process frames read back from GL (encode, write, feed a
// video) while the next frames render.
//
// push() blocks while `capacity` frames wait, so memory stays bounded however slow the work
// is. One thread processes frames in the order they were pushed; several process them in any
// order. A failure in the work stops the pool: later pushes return false, and finish()
// rethrows it after the threads have stopped. The threads run at a lower
// priority than the thread that renders.
//
// Thread: push(), finish() and failed() from the thread that renders; the work runs on the
//   pool's threads.
// Owns: its threads and the frames queued.
// Throws: finish() rethrows the first failure of the work.
// Order: push() the frames, then finish(); the destructor waits too, dropping a failure
//   finish() did not collect.
#pragma once

#include "gl/read_frame.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class qel_frame_workers {
public:
    qel_frame_workers(int threads, std::size_t capacity, std::function<void(const qel_frame&)> work);
    // Waits for the queued work; a failure not collected by finish() is dropped.
    ~qel_frame_workers();

    qel_frame_workers(const qel_frame_workers&) = delete;
    qel_frame_workers& operator=(const qel_frame_workers&) = delete;

    bool push(qel_frame_ptr frame);
    // Waits until every pushed frame is processed and the threads have ended; rethrows the
    // first failure. Safe to call more than once.
    void finish();
    bool failed() const;

private:
    void run();

    std::function<void(const qel_frame&)> work_;
    std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable queue_changed_;
    std::deque<qel_frame_ptr> queue_;
    bool closing_ = false;
    std::exception_ptr failure_;
    std::vector<std::thread> threads_;
};

// The CPUs this process may run on (its affinity mask), at least 1.
int qel_usable_cpu_count();
// How many encoder threads to use by default: a quarter of the usable CPUs and one more, at
// least two (one when only one CPU may be used). Enough to keep up, with room to spare: a
// frame takes longer to encode on one CPU than to render on many, and rendering speeds up with
// the CPUs the rasteriser gets. Not more: encoders working at once take CPUs from the
// rasteriser's threads, which wait for each other, so each frame slows down, and each
// encoder's buffers are memory obtained and touched at the start. Not fewer than two: a single
// encoder falls behind when the queue is full, the renderer waits and a CPU idles. The
// figures: docs/BENCHMARKS.md, "Encoder threads".
int qel_encoder_thread_count();
