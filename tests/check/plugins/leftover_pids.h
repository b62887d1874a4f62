// SPDX-License-Identifier: MIT
// Where the hostile test plug-ins that leave processes behind say which they left: each
// appends its number, as /proc names it (the number the test script sees, also from inside a
// PID namespace), to the file QEL_TEST_PID_FILE names, when it is set.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

inline void qel_test_note_own_pid()
{
    const char* file = std::getenv("QEL_TEST_PID_FILE");
    if (file == nullptr)
        return;
    char pid[32] = {};
    if (::readlink("/proc/self", pid, sizeof pid - 1) <= 0)
        return;
    const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    char line[40];
    const int length = std::snprintf(line, sizeof line, "%s\n", pid);
    (void)!::write(fd, line, std::size_t(length));
    ::close(fd);
}
