/*
 * Runs one test in a forked child and turns what becomes of that child into a result, so that a
 * crash, a hang or an exit in a plug-in costs one test and not the run. The child writes records
 * to a pipe through qel_check_context; the parent gathers them until the pipe closes, then waits
 * for the child to end, both against one deadline. Only then is the verdict settled: the child's
 * report stands only if the process also ended by itself with exit code 0.
 */
#include "check/isolated_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <thread>

namespace {

using clock_type = std::chrono::steady_clock;

// Whichever way the test body returns or throws, one final record is sent. The exit code is 0 for
// a failed test too, so the parent can take any other code as trouble outside the report.
[[noreturn]] void run_child(const qel_check_test& test, const qel_check_settings& settings,
                            std::int32_t module_index, int fd)
{
    // Its own process group, so that a timeout also stops whatever the plug-in started.
    ::setpgid(0, 0);
    // A parent gone away must not kill the child mid-report with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    qel_check_context context(settings, module_index, fd);
    try {
        test.run(context);
        context.finish_passed();
    } catch (const qel_check_failed& failed) {
        context.finish_failed(failed.what());
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base class, to give a plainer text than what().
        context.finish_failed("out of memory (std::bad_alloc)");
    } catch (const std::exception& thrown) {
        context.finish_failed(thrown.what());
    } catch (...) {
        context.finish_failed("an exception of unknown type reached the host");
    }
    ::close(fd);
    // A normal exit, so that at-exit handlers run and a sanitizer build checks for leaks.
    std::exit(0);
}

std::string signal_text(int signal)
{
    // Comes without its "SIG", which is added below: a segmentation fault reads "SIGSEGV
    // (Segmentation fault)". A number without a name gives null and is shown as "signal" and the
    // number.
    const char* abbreviation = ::sigabbrev_np(signal);
    const char* description = ::strsignal(signal);
    return std::string(abbreviation != nullptr ? "SIG" + std::string(abbreviation) : "signal " + std::to_string(signal))
        + " (" + (description != nullptr ? description : "unknown signal") + ")";
}

std::string seconds_text(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

struct child_report {
    std::string step;
    // 0 until a final record arrives, then its letter: p, w or f. The parent tells "never
    // reported" from it.
    char final_kind = 0;
    std::string final_message;
    std::vector<std::string> details;
};

// Takes whole lines and leaves the rest for the next read: from "s opening\nd par" the step
// becomes "opening" and "d par" waits in pending. A last line that never gets its newline is not
// taken.
void take_lines(std::string& pending, child_report& report)
{
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        // substr(2) throws on a line shorter than two characters. "p " is long enough and is a
        // pass with an empty message.
        if (line.size() < 2)
            continue;
        const std::string text = line.substr(2);
        switch (line[0]) {
        case 's': report.step = text; break;
        case 'd': report.details.push_back(text); break;
        case 'p':
        case 'w':
        case 'f':
            report.final_kind = line[0];
            report.final_message = text;
            break;
        default: break;
        }
    }
}

// The first kill reaches the whole group, with what the plug-in started; the second reaches a
// child that has not yet run setpgid and so has no group of its own.
void kill_child(pid_t pid)
{
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

} // namespace

qel_check_result qel_run_isolated(const qel_check_test& test, const qel_check_settings& settings,
                                  std::int32_t module_index, double timeout_seconds)
{
    qel_check_result result;
    result.name = test.name;
    result.group = test.group();
    result.module = test.per_module ? module_index : -1;

    int fds[2];
    // Close-on-exec, so that a program the plug-in starts does not keep the write end open and the
    // pipe from ending.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.verdict = qel_check_verdict::fail;
        result.message = std::string("qel-host could not make a pipe: ") + std::strerror(errno);
        return result;
    }
    // What is buffered now would otherwise be written a second time by the child's exit.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const auto began = clock_type::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        result.verdict = qel_check_verdict::fail;
        result.message = std::string("qel-host could not start a child process: ") + std::strerror(errno);
        return result;
    }
    if (pid == 0) {
        ::close(fds[0]);
        run_child(test, settings, module_index, fds[1]);
    }
    ::close(fds[1]);

    // Counted from before the fork and shared by both loops below, so reading and waiting for the
    // exit do not get a full limit each.
    const auto deadline = began + std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(timeout_seconds));
    child_report report;
    std::string pending;
    bool timed_out = false;
    for (bool open = true; open;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count();
        if (left <= 0) {
            timed_out = true;
            break;
        }
        pollfd watch{fds[0], POLLIN, 0};
        // Waiting a second at most keeps the number within poll's int however long the limit is;
        // the loop then looks at the clock again.
        const int ready = ::poll(&watch, 1, int(std::min<long long>(left, 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // 0 means that no process holds the write end any more. The child may still be running its
        // at-exit handlers, hence the second wait below.
        if (got <= 0) {
            open = false;
            continue;
        }
        pending.append(buffer, std::size_t(got));
        take_lines(pending, report);
    }
    ::close(fds[0]);

    // After its report the child still has to exit; that too must end within the limit.
    int status = 0;
    bool ended = false;
    // A blocking waitpid has no time limit, so the child is asked after without blocking, with 2
    // ms between tries.
    while (!timed_out) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            ended = true;
            break;
        }
        if (done < 0 && errno != EINTR)
            break;
        if (clock_type::now() >= deadline) {
            timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The blocking waitpid after the kill collects the child, so that no zombie stays behind for
    // the rest of the run.
    if (!ended) {
        kill_child(pid);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    result.seconds = std::chrono::duration<double>(clock_type::now() - began).count();
    result.details = std::move(report.details);
    // Used only where no final record came; it then tells how far the test got.
    const std::string during = report.step.empty() ? std::string() : " during: " + report.step;

    // The time limit is looked at before the signal because kill_child itself ends the child with
    // SIGKILL, which WIFSIGNALED would make look like a crash.
    if (timed_out && report.final_kind == 0) {
        result.verdict = qel_check_verdict::fail;
        result.message = "no result within the time limit of " + seconds_text(timeout_seconds) + " (killed)" + during;
        return result;
    }
    if (timed_out) {
        result.verdict = qel_check_verdict::fail;
        result.message = "reported, but the process did not end within the time limit of "
            + seconds_text(timeout_seconds) + " (killed); report was: " + report.final_message;
        return result;
    }
    if (WIFSIGNALED(status)) {
        result.verdict = qel_check_verdict::fail;
        result.message = report.final_kind == 0
            ? "crashed: " + signal_text(WTERMSIG(status)) + during
            : "reported, then crashed at exit: " + signal_text(WTERMSIG(status)) + "; report was: " + report.final_message;
        return result;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Catches a plug-in that calls exit() in the middle of a test: without a final record even
    // exit code 0 is a failure.
    if (report.final_kind == 0) {
        result.verdict = qel_check_verdict::fail;
        result.message = "the process ended with exit code " + std::to_string(code) + " before it reported" + during;
        return result;
    }
    if (code != 0) {
        result.verdict = qel_check_verdict::fail;
        result.message = "the process ended with exit code " + std::to_string(code)
            + " after it reported (a leak or sanitizer report at exit, or exit() called at exit); report was: "
            + report.final_message;
        return result;
    }
    result.verdict = report.final_kind == 'p'   ? qel_check_verdict::pass
                     : report.final_kind == 'w' ? qel_check_verdict::warn
                                                : qel_check_verdict::fail;
    result.message = report.final_message;
    return result;
}
