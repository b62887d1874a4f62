// SPDX-License-Identifier: MIT
#include "output/run_leftovers.h"

#include "watch/watch_page.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// A few more than the encoder threads can hold at once, with the streams beside them.
constexpr int temporary_slots = 512;
constexpr int process_slots = 8;
constexpr std::size_t longest_name = 255;
static_assert(temporary_slots <= qel_watch_temporaries && longest_name < sizeof(qel_watch_temporary::name),
              "a watched worker's page has room for every temporary");

// free -> filling (one writer owns the slot) -> ready (a handler may use it) -> free.
enum slot_state : int { free_slot, filling, ready };

struct temporary_slot {
    std::atomic<int> state{free_slot};
    int folder_fd = -1;
    char name[longest_name + 1] = {};
};

struct process_slot {
    std::atomic<int> state{free_slot};
    pid_t pid = -1;
};

temporary_slot temporaries[temporary_slots];
process_slot processes[process_slots];

template <typename Slot, int N, typename Fill>
int claim(Slot (&slots)[N], Fill fill)
{
    for (int i = 0; i < N; ++i) {
        int expected = free_slot;
        if (slots[i].state.compare_exchange_strong(expected, filling)) {
            fill(slots[i]);
            slots[i].state.store(ready);
            return i;
        }
    }
    return -1;
}

} // namespace

int qel_record_temporary(int folder_fd, const char* name)
{
    if (std::strlen(name) > longest_name)
        return -1;
    const int slot = claim(temporaries, [&](temporary_slot& slot) {
        slot.folder_fd = folder_fd;
        std::strcpy(slot.name, name);
    });
    // A watched worker's supervisor removes it too, when no handler here could.
    qel_watch_note_temporary(slot, folder_fd, name);
    return slot;
}

int qel_record_writer_process(pid_t pid)
{
    return claim(processes, [&](process_slot& slot) { slot.pid = pid; });
}

void qel_forget_temporary(int slot)
{
    // The page's record first: the slot, once free, may be claimed again at once.
    qel_watch_forget_temporary(slot);
    if (slot >= 0 && slot < temporary_slots)
        temporaries[slot].state.store(free_slot);
}

void qel_forget_writer_process(int slot)
{
    if (slot >= 0 && slot < process_slots)
        processes[slot].state.store(free_slot);
}

void qel_take_back_leftovers()
{
    for (process_slot& slot : processes)
        if (slot.state.load() == ready) {
            ::kill(slot.pid, SIGKILL);
            while (::waitpid(slot.pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    for (temporary_slot& slot : temporaries)
        if (slot.state.load() == ready)
            ::unlinkat(slot.folder_fd, slot.name, 0);
}
