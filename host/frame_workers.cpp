/*
 * Runs a fixed set of threads that take frames from a bounded queue and hand each one to the same
 * work function. push() waits for room, run() is each thread's loop, and finish() closes the
 * queue, lets the threads empty it, joins them and rethrows the first failure. One mutex guards
 * the queue, the closing flag and the failure, and one condition variable tells of changes to
 * them.
 */
#include "frame_workers.h"

#include <algorithm>

qel_frame_workers::qel_frame_workers(int threads, std::size_t capacity, std::function<void(const qel_frame&)> work)
    : work_(std::move(work)), capacity_(std::max<std::size_t>(capacity, 1))
{
    for (int i = 0; i < std::max(threads, 1); ++i)
        threads_.emplace_back([this] { run(); });
}

qel_frame_workers::~qel_frame_workers()
{
    try {
        finish();
    } catch (...) {
    }
}

bool qel_frame_workers::push(qel_frame_ptr frame)
{
    std::unique_lock lock(mutex_);
    queue_changed_.wait(lock, [this] { return queue_.size() < capacity_ || failure_ || closing_; });
    if (failure_ || closing_)
        return false;
    queue_.push_back(std::move(frame));
    queue_changed_.notify_all();
    return true;
}

void qel_frame_workers::finish()
{
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    queue_changed_.notify_all();
    for (auto& thread : threads_)
        if (thread.joinable())
            thread.join();
    std::lock_guard lock(mutex_);
    if (failure_)
        std::rethrow_exception(failure_);
}

bool qel_frame_workers::failed() const
{
    std::lock_guard lock(mutex_);
    return failure_ != nullptr;
}

void qel_frame_workers::run()
{
    for (;;) {
        qel_frame_ptr frame;
        {
            std::unique_lock lock(mutex_);
            queue_changed_.wait(lock, [this] { return !queue_.empty() || closing_ || failure_; });
            // Closing alone does not end a thread: frames still queued are processed first. A
            // failure ends it at once.
            if (failure_ || queue_.empty())
                return;
            frame = std::move(queue_.front());
            queue_.pop_front();
        }
        queue_changed_.notify_all();
        try {
            work_(*frame);
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!failure_)
                failure_ = std::current_exception();
            queue_.clear();
            queue_changed_.notify_all();
            return;
        }
    }
}

int qel_encoder_thread_count()
{
    const unsigned cores = std::thread::hardware_concurrency();
    // One core is left to the rendering thread: 8 cores give 7 encoders. An unknown count is
    // reported as 0 and gives 1.
    return cores > 1 ? int(cores) - 1 : 1;
}
