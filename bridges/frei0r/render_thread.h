// SPDX-License-Identifier: MIT
// The thread one frei0r instance draws on. Its GL context is made current there and stays
// current there, and every GL and module call of the instance runs there, whichever thread the
// frei0r host calls from: the caller's own GL state is never touched, and a caller with a GLX
// context current (on which an EGL context could not be made current at all) is no obstacle.
//
// run() hands the thread a piece of work and waits until it is done, so the instance's calls
// stay one at a time and in order, as frei0r has them. Handing over allocates nothing: the
// work is called through a plain function pointer on the caller's object.
//
// Once the thread has ended, the C library is asked to give back its free memory
// (malloc_trim). Each thread allocates from a pool (arena) of the C library's that outlives
// it, and what a rendering thread frees at its end (the driver's context, the scene) stays
// resident there, 7 to 19 MB a thread (1.4 GB after 200 instances), unless trimmed right
// then: later, the last small blocks of the thread freed, the free stretches merge into the
// pool's end, which malloc_trim does not give back for a thread's pool.
//
// Thread: run() from any one thread at a time; the work runs on the instance's thread.
// Owns: the thread, started on construction, joined on destruction (then the trim).
// Throws: the constructor when the thread cannot be started; run() nothing, the work must not
//   throw.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

class qel_render_thread {
public:
    qel_render_thread();
    // Waits for the work in hand, then ends the thread and joins it.
    ~qel_render_thread();

    qel_render_thread(const qel_render_thread&) = delete;
    qel_render_thread& operator=(const qel_render_thread&) = delete;

    // Runs work() on the thread and returns when it has returned.
    template <typename Work>
    void run(Work& work)
    {
        call([](void* w) { (*static_cast<Work*>(w))(); }, &work);
    }

private:
    void call(void (*work)(void*), void* data);
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    void (*work_)(void*) = nullptr;
    void* data_ = nullptr;
    bool done_ = false;
    bool stop_ = false;
    std::thread thread_;   // last: started once the fields above exist
};
