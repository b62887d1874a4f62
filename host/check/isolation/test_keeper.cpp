// SPDX-License-Identifier: MIT
#include "check/isolation/test_keeper.h"

#include "check/isolation/check_records.h"
#include "check/isolation/leftover_processes.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The leak check at exit stops the process's threads by the numbers /proc gives, which are
// not the namespace's.
constexpr bool build_allows_namespaces = false;
#else
constexpr bool build_allows_namespaces = true;
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers reserve terabytes of address space for their shadow memory at start-up:
// only the data limit can be given there.
constexpr bool build_allows_address_space_limit = false;
#else
constexpr bool build_allows_address_space_limit = true;
#endif

// How often the keeper reads the test's address space while it runs.
constexpr int address_space_sample_ms = 10;

bool write_text(const char* path, const std::string& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool whole = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return whole;
}

// A user namespace (which lets an unprivileged user make the PID namespace) mapping this user
// and group to themselves, and a PID namespace for the children to come; false when the
// kernel refuses, and nothing changed.
bool enter_namespaces()
{
    if (!build_allows_namespaces)
        return false;
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0)
        return false;
    // Without the maps the test would see itself as the overflow user; files are reached as
    // before either way.
    write_text("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n");
    write_text("/proc/self/setgroups", "deny");
    write_text("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n");
    return true;
}

// The namespace's first process: it holds the namespace open and takes in its orphans, which
// stay for the keeper to find; it ends with the keeper. Asked (a byte on `ask`), it ends every
// other process of the namespace at once, kill(-1) being one step for the kernel, which no
// fork escapes, and answers whether there was any ('1') or none ('0'): what forks faster than
// /proc can be walked is still found and ended.
[[noreturn]] void hold_namespace(int ask, int answer)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (int fd = 0; fd < 1024; ++fd)
        if (fd != ask && fd != answer)
            ::close(fd);
    char byte = 0;
    while (::read(ask, &byte, 1) < 0 && errno == EINTR) {
    }
    // What ended before the test's process did is no leftover: its remains go first.
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    const char any = ::kill(-1, SIGKILL) == 0 ? '1' : '0';
    (void)!::write(answer, &any, 1);
    for (;;)
        ::pause();
}

// Whether the namespace held any process beyond its first when asked; each is ended then.
bool namespace_had_others(int ask, int answer)
{
    const char byte = 'x';
    if (::write(ask, &byte, 1) != 1)
        return false;
    char any = '0';
    while (::read(answer, &any, 1) < 0 && errno == EINTR) {
    }
    return any == '1';
}

// The test's peak address space, in KiB, as /proc gives it while the process lives; 0 when
// it cannot be read.
long address_space_peak_kib(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[4096];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return 0;
    text[got] = '\0';
    const char* peak = std::strstr(text, "VmPeak:");
    return peak != nullptr ? std::strtol(peak + 7, nullptr, 10) : 0;
}

// Waits for the test's process, reading its peak address space meanwhile (the last reading
// before it ended: a mapping refused at the limit is not in it).
void wait_for_test(pid_t test, int& status, rusage& usage, long& peak_kib)
{
    const int ended = int(::syscall(SYS_pidfd_open, test, 0));
    for (;;) {
        const long peak = address_space_peak_kib(test);
        if (peak > peak_kib)
            peak_kib = peak;
        const pid_t done = ::wait4(test, &status, ended >= 0 ? WNOHANG : 0, &usage);
        if (done == test || (done < 0 && errno != EINTR))
            break;
        if (done == 0) {
            pollfd watch{ended, POLLIN, 0};
            ::poll(&watch, 1, address_space_sample_ms);
        }
    }
    if (ended >= 0)
        ::close(ended);
}

[[noreturn]] void start_test_process(const qel_keeper_setup& setup, const std::function<void()>& test_body)
{
    // Its own group, so that a plug-in signalling its group reaches only the test.
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    if (::dup2(setup.output_fd, STDOUT_FILENO) >= 0) {
        ::close(setup.output_fd);
        // Line by line, so that what a plug-in printed before a crash is not lost in a buffer.
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
    }
    if (setup.memory_limit_mib > 0) {
        // The address space counts what the data limit does not: shared mappings (shared
        // memory, a memfd, a mapped file), thread stacks, the GL driver's buffers.
        const rlim_t bytes = rlim_t(setup.memory_limit_mib) * 1024 * 1024;
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_DATA, &limit);
        if (build_allows_address_space_limit)
            ::setrlimit(RLIMIT_AS, &limit);
    }
    test_body();
    std::_Exit(0);   // not reached: the body ends with exit
}

} // namespace

bool qel_test_address_space_limited()
{
    return build_allows_address_space_limit;
}

bool qel_test_namespaces_possible()
{
    if (!build_allows_namespaces)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0)
        ::_exit(::unshare(CLONE_NEWUSER | CLONE_NEWPID) == 0 ? 0 : 1);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void qel_keep_test(const qel_keeper_setup& setup, const std::function<void()>& test_body)
{
    ::setpgid(0, 0);
    // qel-host gone (killed, interrupted) takes the keeper, and so the test, with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    ::signal(SIGPIPE, SIG_IGN);

    pid_t holder = -1;
    int ask[2] = {-1, -1};
    int answer[2] = {-1, -1};
    if (enter_namespaces() && ::pipe2(ask, O_CLOEXEC) == 0 && ::pipe2(answer, O_CLOEXEC) == 0) {
        holder = ::fork();
        if (holder == 0)
            hold_namespace(ask[0], answer[1]);
    }
    const pid_t test = ::fork();
    if (test == 0) {
        for (const int fd : {ask[0], ask[1], answer[0], answer[1]})
            if (fd >= 0)
                ::close(fd);
        start_test_process(setup, test_body);
    }
    ::close(setup.output_fd);
    for (const int fd : {ask[0], answer[1]})
        if (fd >= 0)
            ::close(fd);
    if (test < 0) {
        qel_send_record(setup.report_fd, setup.token, 'f',
                        std::string("qel-host could not start the test's process: ") + std::strerror(errno));
        qel_send_record(setup.report_fd, setup.token, 'x', "0 0");
        ::_exit(0);
    }

    int status = 0;
    rusage usage{};
    long peak_kib = 0;
    wait_for_test(test, status, usage, peak_kib);
    // Named, where /proc shows them; then found whole: a process that forks again and again
    // may never be seen there. In a namespace, its first process ends all the others in one
    // step; without one, the test's process group is ended in one step (of what left the
    // group, only what the walk found).
    const auto leftovers = qel_end_descendants(qel_pid_in_proc(), holder);
    bool left_unnamed = false;
    if (holder > 0) {
        left_unnamed = namespace_had_others(ask[1], answer[0]);
        // Its end ends whatever is still in the namespace; the wait returns once all is gone.
        ::kill(holder, SIGKILL);
        while (::waitpid(holder, nullptr, 0) < 0 && errno == EINTR) {
        }
    } else {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        left_unnamed = ::kill(-test, SIGKILL) == 0;
        if (left_unnamed)
            (void)qel_end_descendants(qel_pid_in_proc(), -1);
    }
    qel_send_record(setup.report_fd, setup.token, 'x',
                    std::to_string(status) + " " + std::to_string(usage.ru_maxrss) + " " + std::to_string(peak_kib));
    if (!leftovers.empty())
        qel_send_record(setup.report_fd, setup.token, 'l',
                        std::to_string(leftovers.size()) + " " + qel_leftover_text(leftovers));
    else if (left_unnamed)
        qel_send_record(setup.report_fd, setup.token, 'l',
                        "1 processes running that forked faster than qel-host could list them");
    ::_exit(0);
}
