// SPDX-License-Identifier: MIT
#include "private_xvfb.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Starts one Xvfb child on the first call of get() and learns its display number over a pipe that
// the child inherits. The constructor forks, reads digits up to the newline and fills either
// display_ or why_; the destructor ends and reaps the child, then removes its log. The timeout
// applies to each wait for a byte, not to the whole start.
constexpr int xvfb_start_timeout_ms = 30000;

} // namespace

private_xvfb& private_xvfb::get()
{
    static private_xvfb server;
    return server;
}

private_xvfb::~private_xvfb()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    if (!log_.empty())
        fs::remove(log_);
}

private_xvfb::private_xvfb()
{
    int ready[2];
    if (pipe(ready) != 0) {
        why_ = "pipe failed";
        return;
    }
    log_ = (fs::temp_directory_path() / ("qel-xvfb-" + std::to_string(getpid()) + ".log")).string();
    const std::string& log = log_;
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        std::FILE* out = std::freopen(log.c_str(), "w", stderr);
        (void)out;
        // pipe() leaves this descriptor open across exec, so Xvfb can write to it by number.
        const std::string fd = std::to_string(ready[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        std::fprintf(stderr, "cannot run Xvfb: %s\n", std::strerror(errno));
        _exit(127);
    }
    // Were the write end still open here, a child that dies early would not end the read below;
    // closed, it gives end of file and an empty number.
    close(ready[1]);
    if (pid_ < 0) {
        why_ = "fork failed";
        close(ready[0]);
        return;
    }
    // Xvfb writes its display number and a newline once it accepts clients.
    std::string number;
    pollfd wait_for{ready[0], POLLIN, 0};
    char c = 0;
    while (poll(&wait_for, 1, xvfb_start_timeout_ms) > 0 && read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ready[0]);
    if (number.empty()) {
        std::ifstream text(log);
        std::stringstream said;
        said << text.rdbuf();
        why_ = "Xvfb (Debian package xvfb) did not start: " + said.str();
        return;
    }
    display_ = ":" + number;
}
