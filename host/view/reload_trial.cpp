// SPDX-License-Identifier: MIT
#include "view/reload_trial.h"

#include "gl/headless_framebuffer.h"
#include "loading/param_spec.h"
#include "loading/text_string.h"

#include <GL/gl.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

namespace {

// The trial's report pipe, in its process.
constexpr int report_fd = 3;
// The trial's picture: small, it is only drawn to see that drawing survives.
constexpr int trial_side = 64;
// A stage as the report says it, and as a refusal names it.
constexpr char stage_line[] = "stage ";
constexpr char failure_line[] = "failed ";

void report(const std::string& line)
{
    const std::string text = line + "\n";
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t wrote = write(report_fd, text.data() + at, text.size() - at);
        if (wrote <= 0)
            return;
        at += std::size_t(wrote);
    }
}

// The trial's process: never returns.
[[noreturn]] void run_trial(const qel_scene_settings& settings, const std::vector<qel_input_value>& live,
                            const std::string& module_inputs, const std::string& child_inputs)
{
    try {
        report(std::string(stage_line) + "making a GL context");
        qel_headless_framebuffer gl(trial_side, trial_side);
        {
            report(std::string(stage_line) + "loading");
            qel_scene scene(settings);
            const std::string now = qel_input_signature(scene.session());
            if (now != module_inputs) {
                report(std::string(failure_line) + "the new build's module has other inputs (" + now
                       + "; running: " + module_inputs + ")");
                _exit(0);
            }
            const std::string child_now =
                scene.child_module() != nullptr ? qel_input_signature(scene.child_module()->session()) : "";
            if (child_now != child_inputs) {
                report(std::string(failure_line) + "the new build's child module has other inputs ("
                       + (child_now.empty() ? "no child module" : child_now)
                       + "; running: " + (child_inputs.empty() ? "no child module" : child_inputs) + ")");
                _exit(0);
            }
            scene.set_inputs(live);
            report(std::string(stage_line) + "prepare");
            scene.start();
            report(std::string(stage_line) + "the first frame");
            scene.draw();
            glFinish();
            report(std::string(stage_line) + "destroy");
        }
        report("passed");
    } catch (const std::exception& failure) {
        report(std::string(failure_line) + failure.what());
    } catch (...) {
        report(std::string(failure_line) + "an exception that is not a std::exception");
    }
    // No exit handler of view's runs here: they are view's, not the trial's.
    _exit(0);
}

std::string signal_text(int number)
{
    const char* name = sigabbrev_np(number);
    return "signal " + std::to_string(number) + (name != nullptr ? std::string(", SIG") + name : std::string());
}

} // namespace

std::string qel_input_signature(qel_module_session& session)
{
    std::string signature;
    qel_param_list& inputs = session.inputs();
    for (std::uint32_t i = 0; i < inputs.params.used_count(); ++i) {
        const qel_module_param_abs* param = inputs.params[i];
        signature += (i ? "," : "") + qel_printable(qel_to_string(param->name)) + ":"
                     + qel_type_word(param->type_code).value_or("type " + std::to_string(param->type_code));
    }
    return signature.empty() ? "none" : signature;
}

qel_reload_trial::qel_reload_trial(const qel_scene_settings& settings, const std::vector<qel_input_value>& live,
                                   const std::string& module_inputs, const std::string& child_inputs,
                                   double time_limit_seconds)
    : time_limit_seconds_(time_limit_seconds)
{
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
        fail(std::string("the new build cannot be tried: no pipe: ") + std::strerror(errno));
        return;
    }
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        // A process group of its own: whatever the build starts goes with it.
        setpgid(0, 0);
        // A fault ends the trial as the signal it is, whatever view (or a sanitizer's runtime)
        // set up for its own process; a stop request ends it at once.
        for (const int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGINT, SIGHUP})
            signal(number, SIG_DFL);
        dup2(pipe_ends[1], report_fd);
        // None of view's files: the display's connection above all, which a driver's exit
        // handler would otherwise write to.
        close_range(report_fd + 1, ~0U, 0);
        const int nothing = open("/dev/null", O_RDWR);
        if (nothing >= 0) {
            dup2(nothing, STDIN_FILENO);
            dup2(nothing, STDOUT_FILENO);
            dup2(nothing, STDERR_FILENO);
            if (nothing > report_fd)
                close(nothing);
        }
        // On a thread of its own: this one still has view's window context current, and a
        // thread may not have that and a headless one current at once.
        std::thread trial([&] { run_trial(settings, live, module_inputs, child_inputs); });
        trial.join();
        _exit(0);
    }
    close(pipe_ends[1]);
    if (pid_ < 0) {
        close(pipe_ends[0]);
        fail(std::string("the new build cannot be tried: fork failed: ") + std::strerror(errno));
        return;
    }
    // Both sides may set it: whichever comes first.
    setpgid(pid_, pid_);
    report_ = pipe_ends[0];
    fcntl(report_, F_SETFL, fcntl(report_, F_GETFL) | O_NONBLOCK);
    deadline_ = std::chrono::steady_clock::now()
                + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(time_limit_seconds));
}

qel_reload_trial::~qel_reload_trial()
{
    if (pid_ > 0) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (report_ >= 0)
        close(report_);
}

void qel_reload_trial::read_report()
{
    char buffer[1024];
    for (;;) {
        const ssize_t got = read(report_, buffer, sizeof buffer);
        if (got <= 0)
            return;
        report_text_.append(buffer, std::size_t(got));
    }
}

void qel_reload_trial::fail(std::string why)
{
    why_ = std::move(why);
    outcome_ = outcome::failed;
}

qel_reload_trial::outcome qel_reload_trial::poll()
{
    if (outcome_ != outcome::running)
        return outcome_;
    read_report();
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    const bool timed_out = done == 0 && std::chrono::steady_clock::now() >= deadline_;
    if (done == 0 && !timed_out)
        return outcome_;
    if (timed_out) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    } else {
        // What a process the build started leaves of the group goes too.
        kill(-pid_, SIGKILL);
    }
    pid_ = -1;
    read_report();
    // The last stage reached, and how the report ended.
    std::string stage = "loading";
    std::string ending;
    for (std::size_t at = 0; at < report_text_.size();) {
        const std::size_t end = report_text_.find('\n', at);
        if (end == std::string::npos)
            break;
        const std::string line = report_text_.substr(at, end - at);
        if (line.rfind(stage_line, 0) == 0)
            stage = line.substr(sizeof stage_line - 1);
        else
            ending = line;
        at = end + 1;
    }
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", time_limit_seconds_);
    if (timed_out)
        fail("the new build did not finish " + stage + " within " + limit + " s (tried in a process of its own)");
    else if (ending == "passed")
        outcome_ = outcome::passed;
    else if (ending.rfind(failure_line, 0) == 0)
        fail(ending.substr(sizeof failure_line - 1));
    else if (WIFSIGNALED(status))
        fail("the new build crashed (" + signal_text(WTERMSIG(status)) + ") in " + stage
             + " (tried in a process of its own)");
    else
        fail("the new build ended its process (exit status " + std::to_string(WEXITSTATUS(status)) + ") in " + stage
             + " (tried in a process of its own)");
    return outcome_;
}
