// SPDX-License-Identifier: MIT
#include "gl/display_owners.h"

#include <pthread.h>
#include <unistd.h>

#include <mutex>
#include <new>

namespace {

// A few displays at most: the GPU devices, the surfaceless platform, the software device.
constexpr int max_displays = 20;

struct display_owner {
    void* display;
    pid_t pid;
};

// Constant-initialised, so that no order of static construction can meet them half made.
std::mutex owners_mutex;
display_owner owners[max_displays] = {};
int owner_count = 0;

// Taken before the record is touched: the mutex is held across fork, so that the child's copy
// is never one caught in the middle of a change, and the child gets a fresh one, its copy's
// owner being a thread that is not there. The library is never unloaded (the bridges are
// linked not to be), so the handlers stay valid.
std::unique_lock<std::mutex> lock_owners()
{
    static const bool handlers = [] {
        pthread_atfork([] { owners_mutex.lock(); }, [] { owners_mutex.unlock(); },
                       [] { new (&owners_mutex) std::mutex; });
        return true;
    }();
    (void)handlers;
    return std::unique_lock<std::mutex>(owners_mutex);
}

const display_owner* find(void* display)
{
    for (int i = 0; i < owner_count; ++i)
        if (owners[i].display == display)
            return &owners[i];
    return nullptr;
}

} // namespace

void qel_note_display_initialised(void* display)
{
    const auto lock = lock_owners();
    if (find(display) == nullptr && owner_count < max_displays)
        owners[owner_count++] = {display, getpid()};
}

bool qel_display_usable_here(void* display)
{
    const auto lock = lock_owners();
    const display_owner* owner = find(display);
    return owner == nullptr || owner->pid == getpid();
}
