// SPDX-License-Identifier: MIT
#include "output/frame_workers.h"

#include <algorithm>
#include <cerrno>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Workers run below the rendering thread: a software GL rasteriser splits each frame over
// threads of its own that wait for each other, so an encoder taking a core from one of them
// stalls the whole frame, while an encoder that waits a little only queues a frame.
constexpr int worker_niceness = 10;

void lower_this_thread_priority()
{
    // Linux gives each thread its own nice value; failing to lower it costs only speed.
    const auto thread_id = static_cast<id_t>(::syscall(SYS_gettid));
    (void)::setpriority(PRIO_PROCESS, thread_id, worker_niceness);
}

} // namespace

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
    lower_this_thread_priority();
    for (;;) {
        qel_frame_ptr frame;
        {
            std::unique_lock lock(mutex_);
            queue_changed_.wait(lock, [this] { return !queue_.empty() || closing_ || failure_; });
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

int qel_usable_cpu_count()
{
    // The affinity mask, not the machine: taskset, a container's cpuset or a render farm's
    // slot gives a process fewer CPUs than the machine has. The mask is grown until it holds
    // every CPU the kernel knows of.
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr)
            break;
        const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
        const int got = ::sched_getaffinity(0, bytes, set);
        const int count = got == 0 ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (got == 0)
            return std::max(count, 1);
        if (errno != EINVAL)
            break;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? int(cores) : 1;
}

int qel_encoder_thread_count()
{
    const int cpus = qel_usable_cpu_count();
    return std::min(cpus, std::max(2, cpus / 4 + 1));
}
