// SPDX-License-Identifier: MIT
// What a watched worker tells the supervisor that watches it (host/watch/supervisor.h): a page
// of memory both share, made before the fork. The worker writes it as it goes: the plug-in call
// in progress, the frame files written, the output temporaries and their folders, the signals
// the supervisor has counted (which the supervisor writes), the memory limit, and the exit code
// the worker meant. The supervisor reads
// it once the worker has ended, however it ended, and says from it what the worker could not;
// the output temporaries on it are removed.
//
// In a process that is no watched worker (the supervisor itself, a test, check's children),
// every note is a no-op and qel_watched() is false.
//
// Thread: the notes from any thread, the call on the thread making plug-in calls, the frame
//   files under the writer's own lock (one writer at a time), the temporaries from the threads
//   that make them (each slot by its owner); qel_watch_stop_signals() from a
//   signal handler (lock-free atomics, async-signal-safe).
// Owns: the page, mapped once (qel_watch_page_create) and never unmapped: the worker writes it
//   until its last instruction. It is some 170 KiB, of which a run touches a few pages.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// The frame files of a run written so far, as output/written_frames.h counts them.
struct qel_watch_frames {
    std::int64_t first = 0;
    std::int64_t frames = 0;
    std::int64_t run_frames = 0;
    std::int64_t written_from_first = 0;
    std::int64_t count = 0;
    std::int64_t lowest = 0;
    std::int64_t highest = 0;
};

// A call on record: its name and whose it is, cut to the room there is.
struct qel_watch_call {
    char call[64];
    char owner[1984];
};

// A temporary an output is being written under: its folder (1 + an index into the page's
// folders; 0, as the page is made, for a free slot) and its name there.
struct qel_watch_temporary {
    std::atomic<int> folder;
    char name[256];
};

inline constexpr int qel_watch_folders = 8;
inline constexpr int qel_watch_temporaries = 512;

struct qel_watch_page {
    // The record written last, or -1 for none; the other one is the one being written, so that
    // a worker ended in the middle of a note leaves the previous one whole.
    std::atomic<int> call_record;
    qel_watch_call calls[2];
    std::atomic<int> frames_record;
    qel_watch_frames frames[2];
    char frames_folder[1024];             // the --out folder, empty when none
    // Written by the supervisor before it passes each stop signal on.
    std::atomic<int> stop_signals;
    std::atomic<long> memory_limit_mib;   // 0: none
    std::atomic<bool> limit_reached;      // an allocation was refused under that limit
    std::atomic<bool> finished;           // the worker's work returned, with this code
    std::atomic<int> exit_code;
    // The output temporaries in their slots (output/run_leftovers.h numbers them), and the
    // absolute paths of their folders: what the supervisor removes when the worker left them.
    std::atomic<int> folders_used;
    char folders[qel_watch_folders][4096];
    qel_watch_temporary temporaries[qel_watch_temporaries];
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<long>::is_always_lock_free,
              "the page is read from signal handlers and across processes");

// Maps the page (shared, anonymous); null when it cannot be had.
qel_watch_page* qel_watch_page_create();
// From now on this process is the worker writing `page`.
void qel_watch_become_worker(qel_watch_page* page);
bool qel_watched();

// The plug-in call now in progress (both null: none), as hosting/loading/plugin_call.h tells it.
void qel_watch_note_call(const char* call, const char* owner) noexcept;
// The frame files written, and the folder they are written in.
void qel_watch_note_frames(const qel_watch_frames& frames) noexcept;
void qel_watch_note_frames_folder(const std::string& folder);
// The temporary in slot `slot` (0 to qel_watch_temporaries - 1), `name` in the folder open as
// `folder_fd`, and its end (committed or removed); a slot out of range, a folder beyond the
// page's room or a name too long is not noted.
void qel_watch_note_temporary(int slot, int folder_fd, const char* name);
void qel_watch_forget_temporary(int slot) noexcept;
// The signals the supervisor has counted so far; -1 when this process is not watched.
int qel_watch_stop_signals() noexcept;
// The data memory this process may take, in MiB (RLIMIT_DATA, which the processes it starts
// inherit), kept on the page so that the supervisor names it; an allocation operator new is
// refused is noted too. 0 sets nothing. Throws qel_failure when the limit cannot be set.
void qel_watch_limit_memory(long mib);
// The work failed: under a memory limit, whether the data memory is at the limit (what C code
// refused, a thread's stack that could not be mapped) is noted too.
void qel_watch_note_failure();
// The work is over and the process is to end with `code`.
void qel_watch_note_finished(int code) noexcept;
