// SPDX-License-Identifier: MIT
#include "host_process.h"

#include "process_environment.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Captured output goes beside the working folder, not into it, so the run's own files can be
// listed without it: a folder ".../x/work" gives ".../x/work.stdout". start_host and wait_host
// both work the path out from the options, so both must get the same ones.
fs::path out_file(const host_run_options& options)
{
    return options.folder.parent_path() / (options.folder.filename().string() + ".stdout");
}

fs::path err_file(const host_run_options& options)
{
    return options.folder.parent_path() / (options.folder.filename().string() + ".stderr");
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The sanitizer runtime's own lines in what a sanitized qel-host wrote ("==PID==ERROR: ...",
// "==PID==LeakSanitizer has encountered a fatal error."), passed on to the test's standard
// error: a test that fails on the exit code alone still shows them, and the test command looks
// for the runtime's crash there to run the test again.
void pass_on_sanitizer_lines(const std::string& text)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // For "==123==ERROR: x" the search starts at the first digit and stops at index 5, where
        // the second "==" must stand. The npos test has to come before compare, which throws on a
        // position past the end.
        const std::size_t digits = line.find_first_not_of("0123456789", 2);
        if (line.rfind("==", 0) == 0 && digits != std::string::npos && digits > 2 && line.compare(digits, 2, "==") == 0
            && (line.find("ERROR: ") != std::string::npos || line.find("Sanitizer has encountered") != std::string::npos))
            std::cerr << line << '\n';
    }
}

// The terminal's far end for the process running now, when it runs on one.
int terminal_master = -1;

} // namespace

int start_host(const std::vector<std::string>& args, const host_run_options& options)
{
    std::vector<std::string> argv_text = {QEL_HOST_FILE};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of argv_text, which must not grow or change from here
    // until execve.
    for (auto& arg : argv_text)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = environment_with(options.env);
    std::vector<char*> envp;
    for (auto& entry : env_text)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string slave_name;
    if (options.on_terminal || options.out_on_terminal) {
        terminal_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal_master < 0 || ::grantpt(terminal_master) != 0 || ::unlockpt(terminal_master) != 0)
            throw std::runtime_error("no pseudo-terminal");
        // ptsname returns a static buffer, hence the copy into a string.
        slave_name = ::ptsname(terminal_master);
    }
    // Paths, arguments and environment are all built before the fork, so the child makes little
    // more than system calls until execve.
    const std::string out_path = out_file(options).string();
    const std::string err_path = err_file(options).string();
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        const int out = options.out_on_terminal ? ::open(slave_name.c_str(), O_RDWR | O_NOCTTY)
                                                : ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = options.on_terminal ? ::open(slave_name.c_str(), O_RDWR | O_NOCTTY)
                                            : ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        // Exit status 126 means the child could not set up its files or folder, 127 that execve
        // failed; the test sees either as the run's exit code.
        if (out < 0 || err < 0 || in < 0 || ::chdir(options.folder.c_str()) != 0)
            ::_exit(126);
        // The new group's number is the child's own pid, so a test can signal the whole group with
        // kill(-pid, ...).
        if (options.own_group)
            ::setpgid(0, 0);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

// Blocks without a time limit until the process ends, and reaps it: call it once for each
// start_host. With both streams on the terminal, out and err hold the same mixed text.
host_run wait_host(int pid, const host_run_options& options)
{
    host_run run;
    std::string terminal_text;
    int status = 0;
    for (;;) {
        if (terminal_master >= 0) {
            // Drain the terminal while the process runs, so that it never blocks on it.
            char buffer[4096];
            const ssize_t got = ::read(terminal_master, buffer, sizeof buffer);
            if (got > 0) {
                terminal_text.append(buffer, std::size_t(got));
                continue;
            }
        }
        // Reached once the terminal has nothing more to give, as when its last user has closed it,
        // or at once when there is no terminal.
        if (::waitpid(pid, &status, 0) == pid)
            break;
        if (errno != EINTR)
            throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
    }
    // Death by a signal is told as a shell tells it: SIGABRT (6) gives 134, SIGTERM (15) gives
    // 143.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (terminal_master >= 0) {
        ::close(terminal_master);
        // Without this reset, the next run would read from a closed descriptor.
        terminal_master = -1;
    }
    run.out = options.out_on_terminal ? terminal_text : read_file(out_file(options));
    run.err = options.on_terminal ? terminal_text : read_file(err_file(options));
    pass_on_sanitizer_lines(run.err);
    return run;
}

// Polls the kernel's list of the main thread's children, since the worker may not be forked yet,
// and takes the first one listed. After 10 seconds it gives -1, which must not reach kill: there
// it stands for every process that may be signalled.
int worker_of(int pid)
{
    const std::string children = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        std::ifstream list(children);
        int worker = -1;
        if (list >> worker && worker > 0)
            return worker;
        if (std::chrono::steady_clock::now() >= give_up)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

host_run run_host(const std::vector<std::string>& args, const host_run_options& options)
{
    return wait_host(start_host(args, options), options);
}

scratch_folder::scratch_folder()
{
    // mkdtemp writes the unique name over the X's in place, so it needs a string it can change.
    std::string pattern = (fs::temp_directory_path() / "qel-host-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    path_ = pattern;
    work_ = path_ / "work";
    fs::create_directory(work_);
}

scratch_folder::~scratch_folder()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::vector<std::string> scratch_folder::work_contents() const
{
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(work_))
        found.push_back(fs::relative(entry.path(), work_).string());
    // Directory iteration has no set order; sorting lets a test compare the list with a fixed one.
    std::sort(found.begin(), found.end());
    return found;
}

// A missing file gives no lines, so a test can poll a log that its process has yet to create.
std::vector<std::string> log_lines(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool ended_within(int pid, std::chrono::milliseconds limit)
{
    const auto give_up = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // With WNOHANG, waitid also returns 0 when nothing has ended, so only si_pid tells the two
        // apart. WNOWAIT leaves the process unreaped: wait_host can still collect its status, and
        // its pid cannot be reused before then.
        siginfo_t info {};
        if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return true;
        // Checked after the poll, so even a limit of zero looks once.
        if (std::chrono::steady_clock::now() >= give_up)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
