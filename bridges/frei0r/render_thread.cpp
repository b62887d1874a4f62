// SPDX-License-Identifier: MIT
#include "render_thread.h"

#include <malloc.h>

qel_render_thread::qel_render_thread() : thread_([this] { loop(); }) {}

qel_render_thread::~qel_render_thread()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    malloc_trim(0);
}

void qel_render_thread::call(void (*work)(void*), void* data)
{
    std::unique_lock<std::mutex> lock(mutex_);
    work_ = work;
    data_ = data;
    done_ = false;
    wake_.notify_all();
    wake_.wait(lock, [this] { return done_; });
}

void qel_render_thread::loop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || work_ != nullptr; });
        if (work_ == nullptr)
            return;
        void (*work)(void*) = work_;
        void* data = data_;
        work_ = nullptr;
        // The caller waits for done_, so the lock is not needed while the work runs; releasing
        // it keeps the caller's wake-up cheap.
        lock.unlock();
        work(data);
        lock.lock();
        done_ = true;
        wake_.notify_all();
    }
}
