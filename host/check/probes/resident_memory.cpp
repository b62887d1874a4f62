// SPDX-License-Identifier: MIT
#include "check/probes/resident_memory.h"

#include <unistd.h>

#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Trims the heap, then multiplies the second field of /proc/self/statm, a page count, by the page
// size: 1000 pages of 4096 bytes give 4096000.
long qel_resident_bytes_held()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
    long pages_total = 0, pages_resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr)
        return -1;
    const int read = std::fscanf(statm, "%ld %ld", &pages_total, &pages_resident);
    std::fclose(statm);
    return read == 2 ? pages_resident * ::sysconf(_SC_PAGESIZE) : -1;
}
