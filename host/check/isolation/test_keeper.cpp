// SPDX-License-Identifier: MIT
#include "check/isolation/test_keeper.h"

#include "check/isolation/check_records.h"
#include "check/isolation/leftover_processes.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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
// stay for the keeper to find; it ends with the keeper.
[[noreturn]] void hold_namespace()
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (int fd = 0; fd < 1024; ++fd)
        ::close(fd);
    for (;;)
        ::pause();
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
        const rlim_t bytes = rlim_t(setup.memory_limit_mib) * 1024 * 1024;
        const rlimit limit{bytes, bytes};
        ::setrlimit(RLIMIT_DATA, &limit);
    }
    test_body();
    std::_Exit(0);   // not reached: the body ends with exit
}

} // namespace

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
    if (enter_namespaces()) {
        holder = ::fork();
        if (holder == 0)
            hold_namespace();
    }
    const pid_t test = ::fork();
    if (test == 0)
        start_test_process(setup, test_body);
    ::close(setup.output_fd);
    if (test < 0) {
        qel_send_record(setup.report_fd, setup.token, 'f',
                        std::string("qel-host could not start the test's process: ") + std::strerror(errno));
        qel_send_record(setup.report_fd, setup.token, 'x', "0 0");
        ::_exit(0);
    }

    int status = 0;
    rusage usage{};
    while (::wait4(test, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const auto leftovers = qel_end_descendants(qel_pid_in_proc(), holder);
    if (holder > 0) {
        ::kill(holder, SIGKILL);
        while (::waitpid(holder, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    qel_send_record(setup.report_fd, setup.token, 'x', std::to_string(status) + " " + std::to_string(usage.ru_maxrss));
    if (!leftovers.empty())
        qel_send_record(setup.report_fd, setup.token, 'l',
                        std::to_string(leftovers.size()) + " " + qel_leftover_text(leftovers));
    ::_exit(0);
}
