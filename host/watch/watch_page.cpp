// SPDX-License-Identifier: MIT
#include "watch/watch_page.h"

#include "command_failure.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <cstring>
#include <new>

namespace {

// Keeps the worker's side of a shared memory page that outlives its process. The page is mapped
// first and is handed to qel_watch_become_worker() in the process that is to write it; until then
// this pointer is null and the notes return without effect. Text and records are filled in before
// the atomic that makes them visible, so a reader arriving after a sudden end finds whole entries.
qel_watch_page* worker_page = nullptr;

// Cuts to Size - 1 characters and always terminates: a 64-byte field keeps at most 63. A null
// `from` gives an empty string.
template <std::size_t Size>
void copy_cut(char (&to)[Size], const char* from)
{
    std::size_t used = 0;
    for (; from != nullptr && from[used] != '\0' && used + 1 < Size; ++used)
        to[used] = from[used];
    to[used] = '\0';
}

// Under --memory-limit: an allocation refused is on the page before the usual bad_alloc goes up.
void note_refused_allocation()
{
    // operator new calls its handler again and again until memory is found or the handler throws,
    // so the throw below is what ends the attempt.
    if (worker_page != nullptr)
        worker_page->limit_reached.store(true);
    throw std::bad_alloc();
}

} // namespace

qel_watch_page* qel_watch_page_create()
{
    void* memory = ::mmap(nullptr, sizeof(qel_watch_page), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    // The parentheses zero the page, which makes each temporary slot free and the counts 0. The
    // two records need -1 set by hand, since 0 would name the first record as written.
    auto* page = new (memory) qel_watch_page();
    page->call_record.store(-1);
    page->frames_record.store(-1);
    return page;
}

void qel_watch_become_worker(qel_watch_page* page)
{
    worker_page = page;
}

bool qel_watched()
{
    return worker_page != nullptr;
}

void qel_watch_note_call(const char* call, const char* owner) noexcept
{
    if (worker_page == nullptr)
        return;
    if (call == nullptr) {
        worker_page->call_record.store(-1, std::memory_order_release);
        return;
    }
    // The records alternate: from -1 the first note goes to 0, the next to 1, then 0 again. After
    // a null call has stored -1, either may be overwritten, as neither is on record.
    const int next = worker_page->call_record.load(std::memory_order_relaxed) == 0 ? 1 : 0;
    copy_cut(worker_page->calls[next].call, call);
    copy_cut(worker_page->calls[next].owner, owner);
    // Release order keeps the copies above from being seen after the index that points to them.
    worker_page->call_record.store(next, std::memory_order_release);
}

void qel_watch_note_frames(const qel_watch_frames& frames) noexcept
{
    if (worker_page == nullptr)
        return;
    const int next = worker_page->frames_record.load(std::memory_order_relaxed) == 0 ? 1 : 0;
    worker_page->frames[next] = frames;
    worker_page->frames_record.store(next, std::memory_order_release);
}

void qel_watch_note_frames_folder(const std::string& folder)
{
    if (worker_page != nullptr)
        copy_cut(worker_page->frames_folder, folder.c_str());
}

// A name too long is refused rather than cut, because a cut name would denote another file.
void qel_watch_note_temporary(int slot, int folder_fd, const char* name)
{
    if (worker_page == nullptr || slot < 0 || slot >= qel_watch_temporaries
        || std::strlen(name) >= sizeof worker_page->temporaries[0].name)
        return;
    // The folder as the supervisor can name it: the descriptor is this process's alone.
    char folder[sizeof worker_page->folders[0]];
    const std::string link = "/proc/self/fd/" + std::to_string(folder_fd);
    // readlink() adds no terminator, hence the byte held back for it.
    const ssize_t length = ::readlink(link.c_str(), folder, sizeof folder - 1);
    if (length <= 0 || folder[0] != '/')
        return;
    folder[length] = '\0';
    // The encoder threads open their files at once; a run has a few folders.
    static std::mutex folders_lock;
    const std::lock_guard<std::mutex> lock(folders_lock);
    int index = 0;
    const int used = worker_page->folders_used.load();
    while (index < used && std::strcmp(worker_page->folders[index], folder) != 0)
        ++index;
    if (index == used) {
        if (used == qel_watch_folders)
            return;
        // The path, terminator included, goes in before the count that admits it.
        std::memcpy(worker_page->folders[index], folder, std::size_t(length) + 1);
        worker_page->folders_used.store(used + 1);
    }
    qel_watch_temporary& temporary = worker_page->temporaries[slot];
    copy_cut(temporary.name, name);
    // Stored last, since a non-zero folder marks the slot as taken: index 0 is stored as 1.
    temporary.folder.store(index + 1);
}

void qel_watch_forget_temporary(int slot) noexcept
{
    if (worker_page != nullptr && slot >= 0 && slot < qel_watch_temporaries)
        worker_page->temporaries[slot].folder.store(0);
}

int qel_watch_stop_signals() noexcept
{
    return worker_page == nullptr ? -1 : worker_page->stop_signals.load();
}

void qel_watch_limit_memory(long mib)
{
    if (mib <= 0)
        return;
    const rlim_t bytes = rlim_t(mib) * 1024 * 1024;
    rlimit limit{};
    // The soft limit only: a hard limit below it already holds, and stays.
    if (::getrlimit(RLIMIT_DATA, &limit) == 0 && (limit.rlim_max == RLIM_INFINITY || bytes < limit.rlim_max))
        limit.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_DATA, &limit) != 0)
        fail_runtime("--memory-limit " + std::to_string(mib) + ": cannot be set: " + std::strerror(errno));
    std::set_new_handler(note_refused_allocation);
    if (worker_page != nullptr)
        worker_page->memory_limit_mib.store(mib);
}

void qel_watch_note_failure()
{
    if (worker_page == nullptr)
        return;
    const long limit_kib = worker_page->memory_limit_mib.load() * 1024;
    if (limit_kib <= 0)
        return;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmData:", 0) != 0)
            continue;
        // What failed to be mapped is rarely more than a thread's stack or a frame's buffers.
        const long data_kib = std::atol(line.c_str() + 7);
        // The margin is an eighth of the limit, but at least 32 MiB: a limit of 1024 MiB counts as
        // reached from 896 MiB, one of 128 MiB from 96.
        if (data_kib >= limit_kib - std::max(limit_kib / 8, 32L * 1024))
            worker_page->limit_reached.store(true);
        return;
    }
}

void qel_watch_note_finished(int code) noexcept
{
    if (worker_page == nullptr)
        return;
    // The code precedes the flag, so whoever sees `finished` set also reads the right code.
    worker_page->exit_code.store(code);
    worker_page->finished.store(true);
}
