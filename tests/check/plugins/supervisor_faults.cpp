// SPDX-License-Identifier: MIT
// Hostile test plug-in: a sound square module that does to the validator's supervisor the
// one thing QEL_TEST_FAULT names, so that the faults that share a shape share one plug-in:
//   flood_stdout     prepare writes 24 MiB to standard output without a line break
//   shared_mapping   prepare maps 8 GiB of shared memory (not reserved, not touched); a mapping
//                    refused is std::bad_alloc, as an allocator would say it
//   refork           prepare starts a process that forks and ends every 200 us, in the
//                    test's process group; refork_setsid the same in a session of its own.
//                    Each holds QEL_TEST_LOCK_FILE locked (flock): the lock is free once the
//                    last of them is gone
//   throw_int        prepare throws an int
//   escape_summary   the summary holds an escape sequence (a coloured word)
//   hang_in_destroy  the module's destructor (destroy_module) never returns
#include "sound_module.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

std::string fault()
{
    const char* name = std::getenv("QEL_TEST_FAULT");
    return name != nullptr ? name : "";
}

void flood_stdout()
{
    static char block[65536];
    std::memset(block, 'x', sizeof block);
    for (int i = 0; i < 24 * 16; ++i)
        if (::write(STDOUT_FILENO, block, sizeof block) < 0)
            return;
}

void map_shared()
{
    constexpr std::size_t size = std::size_t(8) << 30;
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    static_cast<char*>(mapped)[0] = 1;
    ::munmap(mapped, size);
}

void start_reforking(bool own_session)
{
    const char* lock_file = std::getenv("QEL_TEST_LOCK_FILE");
    const int lock = lock_file != nullptr ? ::open(lock_file, O_RDWR | O_CREAT, 0600) : -1;
    if (lock >= 0)
        (void)::flock(lock, LOCK_EX);
    if (::fork() == 0) {
        if (own_session)
            ::setsid();
        for (;;) {
            ::usleep(200);
            const pid_t next = ::fork();
            if (next > 0)
                ::_exit(0);   // the child goes on; a failed fork tries again
        }
    }
    if (lock >= 0)
        ::close(lock);
}

class supervisor_faults : public qel_test_sound_module {
public:
    ~supervisor_faults() override
    {
        if (fault() == "hang_in_destroy")
            for (;;)
                ::pause();
    }

    void describe(qel_module_descriptor& descriptor) override
    {
        qel_test_sound_module::describe(descriptor);
        if (fault() == "escape_summary")
            descriptor.summary = "a \x1b[31mred\x1b[0m square";
    }

    bool prepare() override
    {
        const std::string what = fault();
        if (what == "flood_stdout")
            flood_stdout();
        else if (what == "shared_mapping")
            map_shared();
        else if (what == "refork" || what == "refork_setsid")
            start_reforking(what == "refork_setsid");
        else if (what == "throw_int")
            throw 7;
        return true;
    }
};

} // namespace

QEL_TEST_PLUGIN_ENTRY_POINTS(supervisor_faults)
