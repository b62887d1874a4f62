// SPDX-License-Identifier: MIT
#include "check/isolation/fault_address_space.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// What the handler needs, set before it can run: it may not allocate.
int report_fd = -1;
char record_head[80];   // the token and "m "
std::size_t record_head_length = 0;

// The digits of the number after "VmPeak:" in `text`, or none.
std::size_t peak_digits(const char* text, std::size_t length, char* digits, std::size_t most)
{
    static const char label[] = "VmPeak:";
    for (std::size_t i = 0; i + sizeof label - 1 < length; ++i) {
        if (std::memcmp(text + i, label, sizeof label - 1) != 0)
            continue;
        std::size_t at = i + sizeof label - 1;
        while (at < length && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        std::size_t count = 0;
        while (at < length && count < most && text[at] >= '0' && text[at] <= '9')
            digits[count++] = text[at++];
        return count;
    }
    return 0;
}

void on_fault(int signal)
{
    const int saved_errno = errno;
    const int status = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (status >= 0) {
        char text[4096];
        const ssize_t got = ::read(status, text, sizeof text);
        ::close(status);
        char record[128];
        std::memcpy(record, record_head, record_head_length);
        const std::size_t digits =
            got > 0 ? peak_digits(text, std::size_t(got), record + record_head_length, 20) : 0;
        if (digits > 0) {
            record[record_head_length + digits] = '\n';
            (void)!::write(report_fd, record, record_head_length + digits + 1);
        }
    }
    errno = saved_errno;
    // The handler was reset to the default on entry (SA_RESETHAND): raised again, the signal
    // ends the process once this returns; a fault of the code itself comes again anyway.
    ::raise(signal);
}

} // namespace

void qel_note_address_space_on_fault(int fd, const std::string& token)
{
    if (token.size() + 2 > sizeof record_head)
        return;
    report_fd = fd;
    std::memcpy(record_head, token.data(), token.size());
    record_head[token.size()] = 'm';
    record_head[token.size() + 1] = ' ';
    record_head_length = token.size() + 2;
    struct sigaction action {};
    action.sa_handler = on_fault;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE})
        ::sigaction(signal, &action, nullptr);
}
