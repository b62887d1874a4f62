// SPDX-License-Identifier: MIT
#include "check/isolation/isolated_run.h"

#include "check/isolation/check_records.h"
#include "check/isolation/fault_address_space.h"
#include "check/isolation/leftover_processes.h"
#include "check/isolation/test_keeper.h"
#include "loading/plugin_call.h"
#include "loading/text_string.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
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

namespace {

using clock_type = std::chrono::steady_clock;

// What qel-host takes from a test: of the plug-in's standard output (relayed to standard
// error), and of the records (a test's verdict and details are a few KiB; a plug-in writing
// into the report pipe is the rest). Beyond that a test's bytes are counted and dropped, and
// the test fails, so that a plug-in that writes without end costs qel-host no memory.
constexpr std::size_t most_output_bytes = std::size_t(1) << 20;
constexpr std::size_t most_record_bytes = std::size_t(16) << 20;
// A line of the plug-in's output longer than this is relayed in pieces of it.
constexpr std::size_t most_output_line = std::size_t(64) << 10;

std::string mib_text(long mib)
{
    return std::to_string(mib) + " MiB";
}

// What a test sent on one pipe: what was kept (up to a bound) and how much came in all.
struct capped_input {
    std::string pending;
    std::size_t total = 0;
    std::size_t kept = 0;

    std::size_t discarded() const { return total - kept; }
};

// The check itself, in the test's process. Unless the check loads and unloads the plug-in
// itself, the plug-in is held open around it, so that closing it (its static destructors,
// what its threads do when its code goes) is a step of its own after the verdict.
[[noreturn]] void run_test(const qel_check_test& test, const qel_check_settings& settings, std::int32_t module_index,
                           int fd, const std::string& token, long memory_limit_mib)
{
    // A parent gone away must not kill the child mid-report with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    if (memory_limit_mib > 0 && qel_test_address_space_limited())
        qel_note_address_space_on_fault(fd, token);
    qel_check_context context(settings, module_index, fd, token);
    void* held = nullptr;
    if (!test.unloads_itself) {
        context.step("dlopen");
        const std::string& path = settings.plugin_path;
        held = ::dlopen((path.find('/') == std::string::npos ? "./" + path : path).c_str(), RTLD_NOW | RTLD_LOCAL);
        // When it cannot be loaded, the check says why.
    }
    try {
        test.run(context);
        context.finish_passed();
    } catch (const qel_check_failed& failed) {
        context.finish_failed(failed.what());
    } catch (const std::bad_alloc&) {
        context.finish_failed(memory_limit_mib > 0
                                  ? "out of memory (std::bad_alloc): the test's memory limit of " + mib_text(memory_limit_mib)
                                        + " (--memory-limit) was reached"
                                  : "out of memory (std::bad_alloc)");
    } catch (const std::exception& thrown) {
        context.finish_failed(thrown.what());
    } catch (...) {
        // As render names it: the type, since there is no message to give.
        context.finish_failed("threw an exception (" + qel_current_exception_type() + ")" + context.during());
    }
    if (held != nullptr) {
        context.step("unload (dlclose: the plug-in's static destructors)");
        ::dlclose(held);
    }
    context.step("exit (at-exit handlers, the GL driver's and the C library's clean-up)");
    ::close(fd);
    // A normal exit, so that at-exit handlers run and a sanitizer build checks for leaks.
    std::exit(0);
}

std::string signal_text(int signal)
{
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

// The plug-in's own standard output, line by line on standard error, marked as its own and
// made printable; a line too long to wait for is relayed in pieces.
void relay_output(std::string& pending, const std::string& label, bool partial_too)
{
    std::size_t end;
    while ((end = pending.find('\n')) != std::string::npos || (partial_too && !pending.empty())
           || pending.size() >= most_output_line) {
        if (end == std::string::npos && !partial_too)
            end = most_output_line;
        const std::size_t length = end == std::string::npos ? pending.size() : end;
        std::cerr << "qel-host: " << label << ": the plug-in's standard output: " << qel_printable(pending.substr(0, length))
                  << "\n";
        pending.erase(0, std::min(pending.size(), length + 1));
    }
    std::cerr.flush();
}

// Reads what is there now, keeping what the bound allows; false once the writers have all gone.
bool read_available(int fd, capped_input& into, std::size_t most)
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            const std::size_t keep = std::min(std::size_t(got), most - into.kept);
            into.pending.append(buffer, keep);
            into.kept += keep;
            into.total += std::size_t(got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

void kill_keeper(pid_t pid)
{
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

void make_subreaper()
{
    static const bool made = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
    (void)made;
}

struct pipe_pair {
    int read = -1;
    int write = -1;
    bool open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
    void close_both()
    {
        if (read >= 0)
            ::close(read);
        if (write >= 0)
            ::close(write);
        read = write = -1;
    }
};

std::string bytes_text(std::size_t bytes)
{
    char text[64];
    std::snprintf(text, sizeof text, "%zu bytes (%.1f MiB)", bytes, double(bytes) / (1024.0 * 1024.0));
    return text;
}

// Whether the memory limit may be what stopped the test: it held most of what the limit
// allows (the address space last seen, read every few milliseconds, comes within a tenth).
bool near_memory_limit(const qel_child_report& report, long limit_mib)
{
    if (limit_mib <= 0)
        return false;
    const long limit_kib = limit_mib * 1024L;
    return report.peak_resident_kib >= limit_kib * 8 / 10
        || (qel_test_address_space_limited() && report.peak_address_space_kib >= limit_kib * 9 / 10);
}

// What the test sent beyond what qel-host takes: a failure of its own, or a detail of another.
void judge_input(qel_check_result& result, const capped_input& input, const char* sender, const char* where,
                 std::size_t most, const std::string& reported)
{
    if (input.discarded() == 0)
        return;
    const std::string text = std::string(sender) + " " + bytes_text(input.total) + " " + where + ", more than the "
        + mib_text(long(most >> 20)) + " qel-host reads from a test; the " + bytes_text(input.discarded())
        + " beyond it were counted and discarded";
    if (result.verdict == qel_check_verdict::fail) {
        result.details.push_back(text);
    } else {
        result.verdict = qel_check_verdict::fail;
        result.message = text + reported;
    }
}

// What the processes' ending says, when the child's records are in.
void judge(qel_check_result& result, qel_child_report& report, bool timed_out, int keeper_status,
           const qel_isolation& isolation)
{
    const std::string during = report.step.empty() ? std::string() : " during: " + report.step;
    const std::string reported = "; report was: " + report.final_message;
    const int status = report.ended ? report.wait_status : keeper_status;
    std::string figures = "peak resident " + mib_text(report.peak_resident_kib / 1024);
    if (report.peak_address_space_kib > 0)
        figures = "peak address space " + mib_text(report.peak_address_space_kib / 1024) + ", " + figures;
    const std::string memory = near_memory_limit(report, isolation.memory_limit_mib)
        ? ", at the test's memory limit of " + mib_text(isolation.memory_limit_mib) + " (--memory-limit; " + figures + ")"
        : "";
    result.verdict = qel_check_verdict::fail;
    if (timed_out && report.final_kind == 0) {
        result.message = "no result within the time limit of " + seconds_text(isolation.timeout_seconds) + " (killed)" + during;
    } else if (timed_out) {
        result.message = "reported, but the process did not end within the time limit of "
            + seconds_text(isolation.timeout_seconds) + " (killed)" + during + reported;
    } else if (WIFSIGNALED(status)) {
        result.message = report.final_kind == 0 ? "crashed: " + signal_text(WTERMSIG(status)) + during + memory
                                                : "reported, then crashed: " + signal_text(WTERMSIG(status)) + during
                                                      + memory + reported;
    } else if (const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1; report.final_kind == 0) {
        result.message = "the process ended with exit code " + std::to_string(code) + " before it reported" + during + memory;
    } else if (code != 0) {
        result.message = "the process ended with exit code " + std::to_string(code)
            + " after it reported (a leak or sanitizer report at exit, or exit() called at exit)" + during + reported;
    } else {
        result.verdict = report.final_kind == 'p'   ? qel_check_verdict::pass
                         : report.final_kind == 'w' ? qel_check_verdict::warn
                                                    : qel_check_verdict::fail;
        result.message = report.final_message;
        // Out of memory says so itself; a fault the limit may have caused gets the figures.
        if (result.verdict == qel_check_verdict::fail && result.message.find("(--memory-limit)") == std::string::npos)
            result.message += memory;
    }
    if (report.leftovers > 0) {
        const std::string left = "left " + report.leftover_text + ", ended by qel-host";
        if (result.verdict == qel_check_verdict::fail) {
            result.details.push_back(left);
        } else {
            result.verdict = qel_check_verdict::fail;
            result.message = left + reported;
        }
    }
}

} // namespace

qel_check_result qel_run_isolated(const qel_check_test& test, const qel_check_settings& settings,
                                  std::int32_t module_index, const qel_isolation& isolation)
{
    qel_check_result result;
    result.name = test.name;
    result.group = test.group();
    result.module = test.per_module ? module_index : -1;
    make_subreaper();

    pipe_pair records;
    pipe_pair output;
    if (!records.open() || !output.open()) {
        const std::string why = std::strerror(errno);
        records.close_both();
        output.close_both();
        result.verdict = qel_check_verdict::fail;
        result.message = "qel-host could not make a pipe: " + why;
        return result;
    }
    const std::string token = qel_new_report_token();
    // What is buffered now would otherwise be written a second time by the child's exit.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    const auto began = clock_type::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        const std::string why = std::strerror(errno);
        records.close_both();
        output.close_both();
        result.verdict = qel_check_verdict::fail;
        result.message = "qel-host could not start a child process: " + why;
        return result;
    }
    if (pid == 0) {
        ::close(records.read);
        ::close(output.read);
        qel_keeper_setup setup;
        setup.report_fd = records.write;
        setup.output_fd = output.write;
        setup.token = token;
        setup.memory_limit_mib = isolation.memory_limit_mib;
        qel_keep_test(setup, [&] {
            run_test(test, settings, module_index, records.write, token, isolation.memory_limit_mib);
        });
    }
    // Both at once, so that a check begun at once and killed is still in its group.
    ::setpgid(pid, pid);
    ::close(records.write);
    ::close(output.write);
    ::fcntl(records.read, F_SETFL, O_NONBLOCK);
    ::fcntl(output.read, F_SETFL, O_NONBLOCK);
    const int ended_fd = int(::syscall(SYS_pidfd_open, pid, 0));

    const auto deadline = began + std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(isolation.timeout_seconds));
    qel_child_report report;
    capped_input records_in;
    capped_input printed;
    bool records_open = true;
    bool output_open = true;
    bool timed_out = false;
    bool ended = false;
    int keeper_status = 0;
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now()).count();
        if (left <= 0) {
            timed_out = true;
            break;
        }
        pollfd watch[3];
        nfds_t count = 0;
        if (records_open)
            watch[count++] = {records.read, POLLIN, 0};
        if (output_open)
            watch[count++] = {output.read, POLLIN, 0};
        if (ended_fd >= 0)
            watch[count++] = {ended_fd, POLLIN, 0};
        // Without a descriptor for the keeper's end, it is looked for every 20 ms.
        ::poll(watch, count, int(std::min<long long>(left, ended_fd >= 0 ? 1000 : 20)));
        const pid_t done = ::waitpid(pid, &keeper_status, WNOHANG);
        ended = done == pid;
        // Once the keeper has ended, what its processes wrote is all there: take it and stop,
        // whoever still holds the pipes.
        if (records_open)
            records_open = read_available(records.read, records_in, most_record_bytes);
        if (output_open)
            output_open = read_available(output.read, printed, most_output_bytes);
        qel_take_records(records_in.pending, token, report);
        relay_output(printed.pending, isolation.output_label.empty() ? std::string(test.name) : isolation.output_label,
                     ended || !output_open);
        if (done < 0 && errno != EINTR)
            break;
    }
    if (ended_fd >= 0)
        ::close(ended_fd);
    ::close(records.read);
    ::close(output.read);
    if (!ended) {
        kill_keeper(pid);
        while (::waitpid(pid, &keeper_status, 0) < 0 && errno == EINTR) {
        }
    }
    // What came back to qel-host: a keeper killed at the time limit leaves its test's processes.
    // (The time-out is then the failure, and the keeper's own processes may be among them.)
    const auto stray = qel_end_descendants(qel_pid_in_proc(), 0);
    if (!stray.empty() && !timed_out) {
        report.leftovers += int(stray.size());
        report.leftover_text = qel_leftover_text(stray);
    }
    result.seconds = std::chrono::duration<double>(clock_type::now() - began).count();
    result.details = std::move(report.details);
    result.reported = report.final_kind == 'p' ? qel_check_verdict::pass
                      : report.final_kind == 'w' ? qel_check_verdict::warn
                      : report.final_kind == 'f' ? qel_check_verdict::fail
                                                 : qel_check_verdict::skipped;
    result.reported_message = report.final_message;
    judge(result, report, timed_out, keeper_status, isolation);
    const std::string reported = report.final_message.empty() ? "" : "; report was: " + report.final_message;
    judge_input(result, printed, "the plug-in wrote", "to its standard output", most_output_bytes, reported);
    judge_input(result, records_in, "the test's processes wrote", "to the report pipe", most_record_bytes, reported);
    return result;
}
