#include "output/video_pipe.h"

#include "host_failure.h"
#include "output/png_output.h"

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
#include <vector>

extern char** environ;

namespace {

// Even sides: the usual 4:2:0 colour format that players expect needs them.
constexpr char video_filter[] = "vflip,scale=trunc(iw/2)*2:trunc(ih/2)*2";

} // namespace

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
    : path_(path), temporary_(qel_temporary_name(path, true))
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        fail_runtime(path + ": cannot start ffmpeg: " + std::strerror(errno));
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string rate = std::to_string(fps);
    std::vector<std::string> args = {ffmpeg, "-hide_banner", "-loglevel", "error", "-y",
                                     "-f", "rawvideo", "-pix_fmt", "rgba", "-s", size, "-framerate", rate,
                                     "-i", "pipe:0", "-vf", video_filter, "-pix_fmt", "yuv420p", temporary_};
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    pid_t child = -1;
    const int started = ::posix_spawn(&child, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (started != 0) {
        ::close(fds[1]);
        fail_runtime(path + ": cannot start " + ffmpeg + ": " + std::strerror(started));
    }
    child_ = child;
    input_ = fds[1];
}

qel_video_pipe::~qel_video_pipe()
{
    if (child_ > 0) {
        stop_ffmpeg();
        std::remove(temporary_.c_str());
    }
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
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::remove(temporary_.c_str());
        fail_runtime(path_ + ": ffmpeg failed (exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1)
                     + "); no video written");
    }
    qel_commit_temporary(temporary_, path_);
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
