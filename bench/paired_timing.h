// SPDX-License-Identifier: MIT
// Timing of several kinds of work interleaved in one benchmark loop: each iteration runs every
// kind once, in an order that rotates from iteration to iteration, and each run's wall time is
// kept. On a shared machine a burst of load then falls on all kinds alike, and the medians
// shrug off the runs it spoilt, so their ratios hold where separately timed figures drift.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <vector>

class timed_samples {
public:
    void reserve(std::size_t n)
    {
        ms_.reserve(n);
        cpu_ms_.reserve(n);
    }

    // Runs `work` and keeps its wall time and this thread's CPU time; returns the wall time in
    // seconds.
    template <typename Work>
    double time(Work&& work)
    {
        const double cpu_start = thread_cpu_ms();
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        cpu_ms_.push_back(thread_cpu_ms() - cpu_start);
        ms_.push_back(elapsed.count() * 1e3);
        return elapsed.count();
    }

    double median_ms() const { return median(ms_); }
    // The part of the work done on the calling thread (for GL: what no rasteriser thread
    // takes over).
    double median_thread_cpu_ms() const { return median(cpu_ms_); }

private:
    static double thread_cpu_ms()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
    }

    static double median(std::vector<double> values)
    {
        if (values.empty())
            return 0.0;
        std::sort(values.begin(), values.end());
        const std::size_t mid = values.size() / 2;
        return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2.0;
    }

    std::vector<double> ms_;
    std::vector<double> cpu_ms_;
};

// The position of kind `kind` among `kinds` in iteration `iteration`: the order rotates.
inline int rotated_slot(long long iteration, int kind, int kinds)
{
    return int((iteration + kind) % kinds);
}
