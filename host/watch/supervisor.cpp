// SPDX-License-Identifier: MIT
#include "watch/supervisor.h"

#include "loading/plugin_call.h"
#include "output/run_leftovers.h"
#include "output/written_frames.h"
#include "watch/leftover_children.h"
#include "watch/watch_page.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// How long a worker has to heed a second signal before it is killed: its own handler ends
// it at once, so only a worker whose plug-in blocked or replaced the handler waits this long.
constexpr auto heed_second_signal = std::chrono::seconds(2);

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

bool is_stop_signal(int signal)
{
    for (const int stop : stop_signals)
        if (signal == stop)
            return true;
    return false;
}

bool is_crash_signal(int signal)
{
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL || signal == SIGTRAP
           || signal == SIGSYS;
}

// The worker's side of the exit guard: exit() called before the work returned (a plug-in's)
// ends the process before any other exit handler runs, so that nothing is taken down under
// threads still working (the GL context's, the encoders'). The destructors of the calling
// thread's thread_local objects run first of everything exit() does; this one's registers a
// handler there, which runs before every handler registered earlier and learns the status.
// No destructor runs on this way out: the outputs' temporaries and ffmpeg are taken back here.
void end_at_once(int status, void*)
{
    qel_take_back_leftovers();
    ::_exit(status);
}

// Not under AddressSanitizer: its leak check at exit crashes in its tracer (in the main thread's
// dynamic TLS) in most runs once the main thread has a thread_local destructor. There exit()
// goes through output/unfinished_run.h's handler, which the run's threads may precede.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool arm_exit_guard = false;
#else
constexpr bool arm_exit_guard = true;
#endif

struct exit_guard {
    qel_watch_page* page = nullptr;
    ~exit_guard()
    {
        if (page != nullptr && !page->finished.load())
            ::on_exit(end_at_once, nullptr);
    }
};
thread_local exit_guard main_thread_exit_guard;

// The worker's crash: what the outputs have under way (ffmpeg, the temporaries) is taken back,
// then the signal's previous action (the default, or a sanitizer's report) runs: a fault comes
// again when the handler returns, a signal sent (abort's, a kill) is sent again.
constexpr int crash_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction before_crash[std::size(crash_signals)];

void take_back_on_crash(int signal, siginfo_t* info, void*)
{
    qel_take_back_leftovers();
    for (std::size_t i = 0; i < std::size(crash_signals); ++i)
        if (crash_signals[i] == signal)
            ::sigaction(signal, &before_crash[i], nullptr);
    if (info == nullptr || info->si_code <= 0 || signal == SIGABRT)
        ::raise(signal);
}

void take_back_on_crashes()
{
    // A stack of its own, for a crash that is the main thread's stack running out, unless the
    // thread has one already (a sanitizer's, which it unmaps itself when the thread ends).
    constexpr std::size_t crash_stack_size = 64 * 1024;
    stack_t current {};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        void* memory = ::mmap(nullptr, crash_stack_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED) {
            stack_t stack {};
            stack.ss_sp = memory;
            stack.ss_size = crash_stack_size;
            ::sigaltstack(&stack, nullptr);
        }
    }
    for (std::size_t i = 0; i < std::size(crash_signals); ++i) {
        struct sigaction action {};
        action.sa_sigaction = take_back_on_crash;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(crash_signals[i], &action, &before_crash[i]);
    }
}

void observe_call(const char* call, const char* owner) noexcept
{
    qel_watch_note_call(call, owner);
}

void become_worker(qel_watch_page* page, pid_t supervisor)
{
    // The worker does not outlive its supervisor, as qel-host killed did not before.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != supervisor)
        ::_exit(1);
    qel_become_subreaper();
    qel_watch_become_worker(page);
    qel_observe_plugin_calls(observe_call);
    qel_record_plugin_calls();
    if constexpr (arm_exit_guard)
        main_thread_exit_guard.page = page;
    take_back_on_crashes();
}

// The supervisor's lines, written whole with write(2): its standard error is the worker's.
void say(const std::string& line)
{
    const std::string text = "qel-host: " + line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        done += std::size_t(wrote);
    }
}

std::string signal_text(int signal)
{
    const char* name = ::sigabbrev_np(signal);
    return "signal " + std::to_string(signal) + (name != nullptr ? std::string(", SIG") + name : std::string());
}

// How the worker ended, as waitpid told it, and what the supervisor did meanwhile.
struct worker_end {
    int status = 0;
    int signals = 0;          // stop signals counted
    int last_signal = 0;
    bool killed = false;      // by the supervisor, for not heeding the second signal
};

// Waits for the worker, passing each stop signal on after counting it on the page, and
// killing it when it has not ended some time after the second.
worker_end wait_for(pid_t worker, qel_watch_page* page, const sigset_t& waited)
{
    using clock = std::chrono::steady_clock;
    worker_end end;
    clock::time_point kill_at = clock::time_point::max();
    for (;;) {
        // Collected first: a worker that ended before a signal came is not signalled.
        int status = 0;
        pid_t ended = 0;
        while ((ended = ::waitpid(-1, &status, WNOHANG)) > 0) {
            if (ended == worker) {
                end.status = status;
                return end;
            }
        }
        if (ended < 0 && errno == ECHILD)
            return end;   // not reached: the worker is a child until collected
        siginfo_t info {};
        int signal = 0;
        if (kill_at == clock::time_point::max()) {
            signal = ::sigwaitinfo(&waited, &info);
        } else {
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(kill_at - clock::now());
            if (left.count() <= 0) {
                ::kill(worker, SIGKILL);
                end.killed = true;
                kill_at = clock::time_point::max();
                continue;
            }
            const timespec timeout{time_t(left.count() / 1000000000), long(left.count() % 1000000000)};
            signal = ::sigtimedwait(&waited, &info, &timeout);
        }
        if (signal <= 0 || !is_stop_signal(signal))
            continue;   // SIGCHLD, a timeout or an interruption: look again
        ++end.signals;
        end.last_signal = signal;
        page->stop_signals.store(end.signals);
        ::kill(worker, signal);
        if (end.signals == 2)
            kill_at = clock::now() + heed_second_signal;
    }
}

// " during CALL (OWNER)", or what says there was none.
std::string call_part(const qel_watch_page& page, const char* none)
{
    const int record = page.call_record.load();
    if (record < 0)
        return none;
    const qel_watch_call& call = page.calls[record];
    std::string text = std::string(" during ") + call.call;
    if (call.owner[0] != '\0')
        text += std::string(" (") + call.owner + ")";
    return text;
}

void say_frames_written(const qel_watch_page& page)
{
    const int record = page.frames_record.load();
    if (record < 0 || page.frames_folder[0] == '\0')
        return;
    say(qel_written_frames::summary(page.frames[record], page.frames_folder));
}

void say_memory_limit(const qel_watch_page& page, bool crashed)
{
    const long limit = page.memory_limit_mib.load();
    if (limit <= 0)
        return;
    const std::string named = std::to_string(limit) + " MiB (--memory-limit)";
    if (page.limit_reached.load())
        say("the memory limit of " + named + " was reached");
    else if (crashed)
        say("the process had a memory limit of " + named + "; an allocation it refused may have made it crash");
}

// The temporaries the worker could not remove itself (an _exit, a crash with the default
// action, the kill of a worker that did not heed the second signal).
void remove_temporaries(const qel_watch_page& page)
{
    const int folders = page.folders_used.load();
    for (const qel_watch_temporary& temporary : page.temporaries) {
        const int folder = temporary.folder.load() - 1;
        if (folder >= 0 && folder < folders)
            ::unlink((std::string(page.folders[folder]) + "/" + temporary.name).c_str());
    }
}

[[noreturn]] void die_by(int signal)
{
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::raise(signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::_exit(128 + signal);
}

// Says how the worker ended, when it did not end as its work meant to, and ends this process
// as the worker's end decides.
[[noreturn]] void conclude(const worker_end& end, const qel_watch_page& page, const char* unfinished)
{
    const std::string finish = std::string("; ") + unfinished;
    const bool exited = WIFEXITED(end.status);
    if (end.signals >= 2 && (end.killed || !exited)) {
        say("a second signal (" + std::to_string(end.last_signal) + ") ended the process at once"
            + call_part(page, "") + finish);
        say_frames_written(page);
        die_by(end.last_signal);
    }
    if (exited) {
        const int status = WEXITSTATUS(end.status);
        if (page.finished.load()) {
            // What ran after the work (a sanitizer's leak check, an exit handler) may only make
            // a success a failure, never the other way round.
            const int code = page.exit_code.load();
            if (code != 0)
                say_memory_limit(page, false);
            ::_exit(status != 0 ? status : code);
        }
        const bool in_call = page.call_record.load() >= 0;
        say((in_call ? "the plug-in ended the process (exit status " : "the process was ended (exit status ")
            + std::to_string(status) + ")" + call_part(page, " outside any plug-in call") + finish);
        say_frames_written(page);
        say_memory_limit(page, false);
        ::_exit(1);
    }
    const int signal = WIFSIGNALED(end.status) ? WTERMSIG(end.status) : SIGKILL;
    const bool in_call = page.call_record.load() >= 0;
    if (is_stop_signal(signal)) {
        // One stop signal, before the worker's handler was in place or after a plug-in took
        // it away: the process ends by it, as an interrupted program does.
        if (in_call)
            say(signal_text(signal) + " ended the process" + call_part(page, "") + finish);
        die_by(signal);
    }
    std::string cause;
    if (signal == SIGABRT)
        cause = in_call ? "the plug-in aborted (" : "the process aborted (";
    else if (is_crash_signal(signal))
        cause = in_call ? "the plug-in crashed (" : "the process crashed (";
    else
        cause = "the process was ended (";
    const char* where = page.finished.load() ? " after its work was done" : " outside any plug-in call";
    say(cause + signal_text(signal) + ")" + call_part(page, where) + (page.finished.load() ? "" : finish));
    say_frames_written(page);
    say_memory_limit(page, true);
    ::_exit(1);
}

} // namespace

int qel_run_watched(const char* unfinished, const std::function<int()>& work)
{
    qel_watch_page* page = qel_watch_page_create();
    sigset_t waited;
    sigemptyset(&waited);
    for (const int signal : stop_signals)
        sigaddset(&waited, signal);
    sigaddset(&waited, SIGCHLD);
    sigset_t before;
    // Blocked before the fork, so that none is lost between it and the supervisor's wait.
    if (page == nullptr || ::sigprocmask(SIG_BLOCK, &waited, &before) != 0)
        return work();
    const pid_t supervisor = ::getpid();
    const pid_t worker = ::fork();
    if (worker < 0) {
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        return work();
    }
    if (worker == 0) {
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        become_worker(page, supervisor);
        const int code = work();
        qel_watch_note_finished(code);
        return code;
    }
    // An ignored SIGCHLD would reap the worker before its status could be read.
    ::signal(SIGCHLD, SIG_DFL);
    // Its lines go to standard error once: a reader gone is no reason to leave the worker.
    ::signal(SIGPIPE, SIG_IGN);
    qel_become_subreaper();
    const worker_end end = wait_for(worker, page, waited);
    // Whatever the worker left running came back here when it ended: ended first, so that no
    // ffmpeg makes its file again once the temporaries are gone.
    qel_end_leftover_children(-1);
    remove_temporaries(*page);
    conclude(end, *page, unfinished);
}
