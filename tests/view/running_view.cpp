// SPDX-License-Identifier: MIT
#include "running_view.h"

#include "private_xvfb.h"
#include "third_party_program.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Well inside ctest's limit, far beyond what a loaded machine takes to start a window.
constexpr std::chrono::seconds longest_wait{40};
// Both the text waited for at the start and the marker the port number is parsed from.
constexpr char port_line[] = "osc: listening on UDP port ";
// Exit status of a view that wait_for found ended. A child can be reaped only once, so stop() has
// to take the status from here afterwards.
int status_of_gone = 0;

// Opens the file afresh on each call, so every poll sees what has been written so far; a file not
// yet created reads as empty.
std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Polls `read` until it holds `text` from `from` on, or the bound passes, or the view is gone.
template <typename Read>
bool wait_for(Read read, const std::string& text, std::size_t from, pid_t& pid)
{
    const auto until = std::chrono::steady_clock::now() + longest_wait;
    for (;;) {
        const std::string now = read();
        if (now.size() > from && now.find(text, from) != std::string::npos)
            return true;
        // WNOHANG makes waitpid return 0 while the view runs. Once it returns the pid, the child
        // is reaped and its number may be reused, so the caller's pid_ is set to -1 through the
        // reference and no later signal is sent to it.
        if (pid > 0 && waitpid(pid, &status_of_gone, WNOHANG) == pid) {
            // Gone: what it wrote last may still hold the text.
            pid = -1;
            return read().find(text, from) != std::string::npos;
        }
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

running_view::running_view(const fs::path& folder, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env)
    : folder_(folder)
{
    std::vector<std::string> argv = {QEL_HOST_FILE, "view"};
    argv.insert(argv.end(), args.begin(), args.end());
    // Comes after the caller's arguments; the port in use is then learned from the view's output.
    argv.insert(argv.end(), {"--osc", "0"});
    // An earlier view's files would say an earlier port.
    fs::remove(folder_ / "out.txt");
    fs::remove(folder_ / "err.txt");
    // The child leaves by _exit on failure, so it neither runs the test program's exit handlers
    // nor flushes its copied buffers. Code 126 means the folder or redirection failed, 127 that
    // the program could not be executed.
    pid_ = fork();
    if (pid_ == 0) {
        if (chdir(folder_.c_str()) != 0)
            _exit(126);
        // The names are relative, so this must follow chdir for the files to land where out() and
        // err() read them.
        if (std::freopen("out.txt", "w", stdout) == nullptr || std::freopen("err.txt", "w", stderr) == nullptr)
            _exit(126);
        setenv("DISPLAY", private_xvfb::get().display().c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        // Applied last, so the caller's values win over the display settings above.
        for (const auto& [name, value] : env)
            setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> c_args;
        for (std::string& arg : argv)
            c_args.push_back(arg.data());
        // execv needs a null at the end of the array; the other pointers refer into argv, which
        // must stay unchanged until the call.
        c_args.push_back(nullptr);
        execv(c_args[0], c_args.data());
        _exit(127);
    }
    // Returning here leaves port_ at 0, so started() is false; a view still running keeps its pid_
    // for the destructor to end.
    if (pid_ < 0 || !wait_for_out(port_line))
        return;
    const std::string text = out();
    // sizeof counts the terminating null, hence the -1: the marker is 27 characters, so a match at
    // 0 starts atoi at index 27, on the first digit.
    port_ = std::atoi(text.c_str() + text.find(port_line) + sizeof port_line - 1);
}

running_view::~running_view()
{
    if (pid_ <= 0)
        return;
    // Asked to end first, so that it cleans up after itself; killed if it does not.
    kill(pid_, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + longest_wait;
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid_, SIGKILL);
            // SIGKILL cannot be caught or ignored, so this wait needs no polling; it reaps the
            // child.
            waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool running_view::send(const std::vector<std::string>& message)
{
    std::vector<std::string> args = {"oscsend", "127.0.0.1", std::to_string(port_)};
    args.insert(args.end(), message.begin(), message.end());
    third_party_options options;
    options.folder = folder_;
    options.limit_seconds = 30;
    // Kept apart from err.txt, which holds the view's own errors.
    options.err = folder_ / "oscsend-err.txt";
    const third_party_result result = run_third_party(args, options);
    EXPECT_EQ(result.exit_code, 0) << "oscsend " << message[0] << ": " << result.err;
    return result.exit_code == 0;
}

fs::path running_view::screenshot()
{
    // The view names the file it chose (the first free view-NNNN.png) in a line of its own.
    const std::size_t from = out().size();
    const std::string line = "screenshot: ";
    if (!send({"/qel/screenshot"}) || !wait_for_out(" (", from))
        return {};
    const std::string text = out();
    const std::size_t start = text.find(line, from);
    const std::size_t end = start == std::string::npos ? start : text.find(" (", start);
    if (end == std::string::npos)
        return {};
    // With the line starting at 0, "screenshot: view-0001.png (" has end at 25, so 25 - 0 - 12
    // gives the 13 characters of the name. It is joined to folder_ because the view runs there and
    // the test does not.
    return folder_ / text.substr(start + line.size(), end - start - line.size());
}

bool running_view::wait_for_out(const std::string& text, std::size_t from)
{
    // pid_ goes by reference, so a view that ends during the wait is recorded as gone.
    return wait_for([this] { return out(); }, text, from, pid_);
}

bool running_view::wait_for_err(const std::string& text, std::size_t from)
{
    return wait_for([this] { return err(); }, text, from, pid_);
}

std::string running_view::out() const
{
    return read_text(folder_ / "out.txt");
}

std::string running_view::err() const
{
    return read_text(folder_ / "err.txt");
}

int running_view::stop()
{
    // No child is left to signal, so the answer comes from the status wait_for saved.
    if (pid_ <= 0)
        return WIFEXITED(status_of_gone) ? WEXITSTATUS(status_of_gone) : -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    // Keeps the destructor, or a second stop(), from signalling a reaped pid.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
