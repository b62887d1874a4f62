// SPDX-License-Identifier: MIT
// The frame workers when a job fails and when they stop: the failure reaches the caller from
// finish(), the frames behind it are dropped, a push waiting for room is let go, and stopping
// processes every frame pushed and ends the threads. push() may refuse a frame by returning
// false or by throwing; both count as refused here.
#include "output/frame_workers.h"
#include "process_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

qel_frame_ptr frame_number(std::int64_t index)
{
    auto frame = std::make_shared<qel_frame>();
    frame->index = index;
    return frame;
}

template <class Workers>
bool accepted(Workers& workers, qel_frame_ptr frame)
{
    if constexpr (std::is_same_v<decltype(workers.push(std::move(frame))), bool>) {
        return workers.push(std::move(frame));
    } else {
        try {
            workers.push(std::move(frame));
            return true;
        } catch (...) {
            return false;
        }
    }
}

// What finish() threw, or "" when it returned.
std::string finish_failure(qel_frame_workers& workers)
{
    try {
        workers.finish();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// A door the work waits at until the test opens it.
class gate {
public:
    void open()
    {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// The threads listed before a pool starts. ThreadSanitizer's runtime starts a thread of its own
// along with the process's second one: a thread started and joined first, so that the runtime's
// is not taken for one of the pool's.
std::set<pid_t> threads_before_a_pool()
{
    std::thread([] {}).join();
    return listed_threads();
}

TEST(FrameWorkers, AFailedJobReachesFinishAndTheFramesBehindItAreDropped)
{
    std::vector<std::int64_t> done;   // one thread: written by it alone, read after finish()
    qel_frame_workers workers(1, 8, [&](const qel_frame& frame) {
        if (frame.index == 2)
            throw std::runtime_error("frame 2 could not be written");
        done.push_back(frame.index);
    });
    int refused = 0;
    for (std::int64_t i = 0; i < 200; ++i)
        refused += accepted(workers, frame_number(i)) ? 0 : 1;

    EXPECT_EQ(finish_failure(workers), "frame 2 could not be written");
    EXPECT_EQ(done, (std::vector<std::int64_t>{0, 1}));
    // The failure came while frames were still being pushed: some of them were refused,
    // and a push after finish() is refused too.
    EXPECT_GT(refused, 0);
    EXPECT_FALSE(accepted(workers, frame_number(200)));
}

TEST(FrameWorkers, OnlyTheFirstFailureIsRethrown)
{
    gate second_may_fail;
    qel_frame_workers workers(2, 4, [&](const qel_frame& frame) {
        if (frame.index == 0)
            throw std::runtime_error("first");
        second_may_fail.wait();
        throw std::runtime_error("second");
    });
    ASSERT_TRUE(accepted(workers, frame_number(1)));
    ASSERT_TRUE(accepted(workers, frame_number(0)));
    // Frame 1's job waits until frame 0's has failed (pushes are refused from then on); then
    // it fails too.
    while (accepted(workers, frame_number(2))) {
    }
    second_may_fail.open();
    EXPECT_EQ(finish_failure(workers), "first");
}

TEST(FrameWorkers, APushWaitingForRoomIsRefusedWhenAJobFails)
{
    gate may_fail;
    qel_frame_workers workers(1, 1, [&](const qel_frame&) {
        may_fail.wait();
        throw std::runtime_error("disk full");
    });
    ASSERT_TRUE(accepted(workers, frame_number(0)));   // taken by the thread, which waits
    std::atomic<int> pushed{0};
    std::atomic<bool> last_accepted{true};
    std::atomic<pid_t> pusher_tid{0};
    std::thread pusher([&] {
        pusher_tid = pid_t(::syscall(SYS_gettid));
        // The queue holds one frame: the second or third push waits for room.
        for (std::int64_t i = 1; i <= 3 && last_accepted; ++i) {
            last_accepted = accepted(workers, frame_number(i));
            ++pushed;
        }
    });
    // Once frame 1 is in, the next push waits for room: the pusher falls asleep there.
    while (pushed == 0)
        std::this_thread::yield();
    EXPECT_TRUE(thread_falls_asleep(pusher_tid)) << "the second push did not wait";
    may_fail.open();
    pusher.join();   // would hang if the waiting push were not let go
    EXPECT_FALSE(last_accepted);
    EXPECT_EQ(finish_failure(workers), "disk full");
}

TEST(FrameWorkers, FinishProcessesEveryPushedFrameAndEndsTheThreads)
{
    const std::set<pid_t> before = threads_before_a_pool();
    std::atomic<int> processed{0};
    std::atomic<std::int64_t> index_sum{0};
    qel_frame_workers workers(4, 3, [&](const qel_frame& frame) {
        index_sum += frame.index;
        ++processed;
    });
    // Listed as soon as they are made; unlisted a moment after they have ended.
    const std::set<pid_t> pool = threads_started_since(before);
    EXPECT_EQ(pool.size(), 4u);
    for (std::int64_t i = 0; i < 100; ++i)
        ASSERT_TRUE(accepted(workers, frame_number(i)));

    EXPECT_EQ(finish_failure(workers), "");
    EXPECT_EQ(processed.load(), 100);
    EXPECT_EQ(index_sum.load(), 99 * 100 / 2);
    EXPECT_EQ(threads_still_listed(pool), std::set<pid_t>{}) << "threads of the pool still running";
    EXPECT_FALSE(accepted(workers, frame_number(100)));
    EXPECT_EQ(finish_failure(workers), "") << "a second finish() of a sound run";
}

TEST(FrameWorkers, OneThreadProcessesTheFramesInTheOrderPushed)
{
    std::vector<std::int64_t> done;
    {
        qel_frame_workers workers(1, 2, [&](const qel_frame& frame) { done.push_back(frame.index); });
        for (std::int64_t i = 0; i < 50; ++i)
            ASSERT_TRUE(accepted(workers, frame_number(i)));
        // Destroyed without finish(): the queued frames are still processed.
    }
    ASSERT_EQ(done.size(), 50u);
    for (std::size_t i = 0; i < done.size(); ++i)
        EXPECT_EQ(done[i], std::int64_t(i));
}

TEST(FrameWorkers, DestroyedAfterAFailureWithoutFinishDoesNotThrow)
{
    const std::set<pid_t> before = threads_before_a_pool();
    std::set<pid_t> pool;
    {
        qel_frame_workers workers(2, 2, [](const qel_frame&) { throw std::runtime_error("lost"); });
        pool = threads_started_since(before);
        for (std::int64_t i = 0; i < 10; ++i)
            (void)accepted(workers, frame_number(i));
    }
    EXPECT_EQ(pool.size(), 2u);
    EXPECT_EQ(threads_still_listed(pool), std::set<pid_t>{}) << "threads of the pool still running";
}

} // namespace
