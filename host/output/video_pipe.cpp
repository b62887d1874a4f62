// SPDX-License-Identifier: MIT
#include "output/video_pipe.h"

#include "command_failure.h"
#include "output/output_file.h"
#include "watch/leftover_children.h"
#include "watch/watch_page.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

extern char** environ;

namespace {

// Even sides: the usual 4:2:0 colour format that players expect needs them.
constexpr char video_filter[] = "vflip,scale=trunc(iw/2)*2:trunc(ih/2)*2";

// ffmpeg's arguments: raw frames from `input`, the video into `output`.
std::vector<std::string> ffmpeg_arguments(const std::string& ffmpeg, const std::string& input, const std::string& output,
                                          int width, int height, int fps)
{
    return {ffmpeg, "-hide_banner", "-loglevel", "error", "-y",
            "-f", "rawvideo", "-pix_fmt", "rgba", "-s", std::to_string(width) + "x" + std::to_string(height),
            "-framerate", std::to_string(fps), "-i", input, "-vf", video_filter, "-pix_fmt", "yuv420p", output};
}

// Starts `args` with standard input from `input_fd` and standard error into `error_fd`
// (either -1: inherited). The child's pid, or a failure naming `path`.
pid_t spawn(std::vector<std::string> args, int input_fd, int error_fd, const std::string& path)
{
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, input_fd, STDIN_FILENO);
    if (error_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, error_fd, STDERR_FILENO);
    pid_t child = -1;
    const int started = ::posix_spawn(&child, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        fail_runtime(path + ": cannot start " + args[0] + ": " + std::strerror(started));
    return child;
}

// ffmpeg's message as one line, its temporary file called by the user's name and the
// "[muxer @ 0x...] " prefixes dropped.
std::string ffmpeg_reason(const std::string& said, const std::string& temporary, const std::string& path)
{
    std::string reason;
    std::size_t start = 0;
    while (start < said.size()) {
        std::size_t end = said.find('\n', start);
        if (end == std::string::npos)
            end = said.size();
        std::string line = said.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line[0] == '[' && line.find("] ") != std::string::npos)
            line = line.substr(line.find("] ") + 2);
        for (std::size_t at = line.find(temporary); at != std::string::npos; at = line.find(temporary, at + path.size()))
            line.replace(at, temporary.size(), path);
        if (!line.empty())
            reason += (reason.empty() ? "" : "; ") + line;
    }
    return reason.empty() ? "it gave no reason" : reason;
}

qel_output_file::settings by_ffmpeg_settings()
{
    qel_output_file::settings how;
    how.keep_extension = true;
    how.by_name = true;
    return how;
}

} // namespace

void qel_video_pipe::check(const std::string& ffmpeg, const std::string& path, int width, int height, int fps)
{
    const qel_output_file::settings by_ffmpeg = by_ffmpeg_settings();
    std::optional<qel_output_file> trial(std::in_place, path, "--video " + path, by_ffmpeg);
    // A stream is not written to on trial: the trial goes to a file of the same extension in
    // the temporary folder instead.
    if (trial->where() != qel_output_file::place::replaced) {
        const std::string extension = std::filesystem::path(path).extension().string();
        trial.emplace((std::filesystem::temp_directory_path() / ("qel-video-check" + extension)).string(),
                      "--video " + path, by_ffmpeg);
    }
    const std::string temporary = trial->name_to_write();
    int errors[2];
    if (::pipe2(errors, O_CLOEXEC) != 0)
        fail_runtime(path + ": cannot start ffmpeg: " + std::strerror(errno));
    // Standard input empty too: ffmpeg reads keys from it, and the user's terminal is not for it.
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_t child = -1;
    try {
        child = spawn(ffmpeg_arguments(ffmpeg, "/dev/null", temporary, width, height, fps), nothing, errors[1], path);
    } catch (...) {
        ::close(errors[0]);
        ::close(errors[1]);
        if (nothing >= 0)
            ::close(nothing);
        throw;
    }
    ::close(errors[1]);
    if (nothing >= 0)
        ::close(nothing);
    std::string said;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(errors[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        said.append(buffer, std::size_t(got));
    }
    ::close(errors[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    trial.reset();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail_runtime("--video " + path + ": ffmpeg cannot write this file (" + ffmpeg_reason(said, temporary, path)
                     + "); nothing was rendered");
}

std::string qel_video_pipe::find_ffmpeg()
{
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = dirs.find(':', start);
        std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (dir.empty())
            dir = ".";
        const std::string candidate = dir + "/ffmpeg";
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos)
            return {};
        start = colon + 1;
    }
}

qel_video_pipe::qel_video_pipe(const std::string& ffmpeg, const std::string& path, int width, int height, int fps)
    : path_(path), file_(path, "--video " + path, by_ffmpeg_settings())
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        fail_runtime(path + ": cannot start ffmpeg: " + std::strerror(errno));
    pid_t child = -1;
    try {
        child = spawn(ffmpeg_arguments(ffmpeg, "pipe:0", file_.name_to_write(), width, height, fps), fds[0], -1, path);
    } catch (...) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw;
    }
    ::close(fds[0]);
    child_ = child;
    input_ = fds[1];
}

qel_video_pipe::~qel_video_pipe()
{
    // The file's own destructor removes the temporary, after ffmpeg has ended.
    if (child_ > 0)
        stop_ffmpeg();
}

void qel_video_pipe::write(const qel_frame& frame)
{
    const std::uint8_t* data = frame.rgba.data();
    std::size_t left = frame.rgba.size();
    while (left > 0) {
        const ssize_t wrote = ::write(input_, data, left);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            fail_runtime(path_ + ": ffmpeg stopped taking frames (see its message above)");
        data += wrote;
        left -= std::size_t(wrote);
    }
}

void qel_video_pipe::close()
{
    if (child_ <= 0)
        return;
    ::close(input_);
    input_ = -1;
    // A process a plug-in forked holds a copy of the pipe's end, and ffmpeg would wait for it:
    // a watched worker's children other than ffmpeg are all such processes.
    if (qel_watched())
        qel_end_leftover_children(child_);
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        file_.discard();
        fail_runtime(path_ + ": ffmpeg failed (exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1)
                     + "); no video written");
    }
    file_.commit();
}

void qel_video_pipe::stop_ffmpeg()
{
    if (input_ >= 0)
        ::close(input_);
    input_ = -1;
    ::kill(child_, SIGTERM);
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
}
