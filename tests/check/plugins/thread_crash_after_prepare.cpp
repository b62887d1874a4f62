// SPDX-License-Identifier: MIT
// Hostile test plug-in: prepare starts a worker thread it never joins; the worker crashes once
// the module is going (a careless shutdown: the destructor tells it to stop and waits a little
// while it still uses what is being torn down).
#include "sound_module.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace {

std::atomic<bool> stopping{false};

void worker()
{
    while (!stopping.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The table it works on is gone: a write through a null pointer, computed by hand so that
    // a sanitizer build reaches the fault too.
    static volatile std::uintptr_t table = 0;
    *reinterpret_cast<volatile int*>(table + 16) = 1;
}

class thread_crash_after_prepare : public qel_test_sound_module {
public:
    bool prepare() override
    {
        std::thread(worker).detach();
        return true;
    }
    ~thread_crash_after_prepare() override
    {
        stopping.store(true);
        std::this_thread::sleep_for(std::chrono::seconds(5));
    }
};

} // namespace

QEL_TEST_PLUGIN_ENTRY_POINTS(thread_crash_after_prepare)
