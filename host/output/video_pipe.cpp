// SPDX-License-Identifier: MIT
#include "output/video_pipe.h"

#include "command_failure.h"
#include "output/output_file.h"
#include "output/run_leftovers.h"
#include "watch/leftover_children.h"
#include "watch/watch_page.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

// Runs ffmpeg as a child process, once on an empty input as a trial and once on the real frames.
// Both go through spawn() with arguments from ffmpeg_arguments() and write under a name handed out
// by qel_output_file. In the real run write() feeds the pipe, and close() ends the input, waits
// for the exit status and only then commits the file. A child_ above 0 means a process still has
// to be waited for, by close() or, failing that, by the destructor.
extern char** environ;

namespace {

// Extensions of formats that write a playlist and segments named from it.
constexpr const char* segmenting_extensions[] = {".m3u8", ".mpd"};
// Extensions of still pictures: a pattern of them keeps the frames' RGB.
constexpr const char* picture_extensions[] = {".png", ".bmp", ".tif", ".tiff", ".ppm", ".webp"};

std::string lower_extension(const std::string& path)
{
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Where the name holds an image sequence's number ("%d", "%03d"), or npos.
std::size_t number_pattern_at(const std::string& name)
{
    for (std::size_t at = name.find('%'); at != std::string::npos; at = name.find('%', at + 1)) {
        std::size_t end = at + 1;
        while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end])))
            ++end;
        if (end < name.size() && name[end] == 'd')
            return at;
    }
    return std::string::npos;
}

bool is_picture_pattern(const std::string& path)
{
    if (number_pattern_at(std::filesystem::path(path).filename().string()) == std::string::npos)
        return false;
    const std::string extension = lower_extension(path);
    for (const char* picture : picture_extensions)
        if (extension == picture)
            return true;
    return false;
}

// vflip: GL reads bottom-up. Then, but for pictures, the frame padded to even sides and
// converted as the y4m stream is (BT.601, limited range).
std::string video_filter(const std::string& path)
{
    if (is_picture_pattern(path))
        return "vflip";
    return "vflip,pad=ceil(iw/2)*2:ceil(ih/2)*2,scale=out_color_matrix=bt601:out_range=tv,format=yuv420p";
}

// ffmpeg's arguments: raw frames from `input`, the video into `output`.
std::vector<std::string> ffmpeg_arguments(const std::string& ffmpeg, const std::string& input, const std::string& output,
                                          const std::string& path, int width, int height, const qel_frame_rate& fps)
{
    std::vector<std::string> args = {ffmpeg, "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                     "-f", "rawvideo", "-pix_fmt", "rgba", "-s", std::to_string(width) + "x" + std::to_string(height),
                                     "-framerate", fps.text(), "-i", input, "-vf", video_filter(path)};
    if (!is_picture_pattern(path))
        for (const char* tag : {"-colorspace", "smpte170m", "-color_range", "tv"})
            args.push_back(tag);
    args.push_back(output);
    return args;
}

// Starts `args` in the folder `folder` (-1: this process's), in a process group of its own,
// with standard input from `input_fd` and standard error into `error_fd` (either -1:
// inherited). The child's pid, or a failure naming `path`.
pid_t spawn(std::vector<std::string> args, int folder, int input_fd, int error_fd, const std::string& path)
{
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (folder >= 0)
        posix_spawn_file_actions_addfchdir_np(&actions, folder);
    if (input_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, input_fd, STDIN_FILENO);
    if (error_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, error_fd, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = -1;
    // Looked up by qel-host's own folder: the child starts elsewhere.
    const std::string program = std::filesystem::absolute(args[0]).string();
    const int started = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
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
        // "[mp4 @ 0x5581] Invalid argument" becomes "Invalid argument".
        if (!line.empty() && line[0] == '[' && line.find("] ") != std::string::npos)
            line = line.substr(line.find("] ") + 2);
        // The search goes on after the inserted name, so a path that contains the temporary's name
        // is not replaced for ever.
        for (std::size_t at = line.find(temporary); at != std::string::npos; at = line.find(temporary, at + path.size()))
            line.replace(at, temporary.size(), path);
        if (!line.empty())
            reason += (reason.empty() ? "" : "; ") + line;
    }
    return reason.empty() ? "it gave no reason" : reason;
}

qel_output_file::settings by_ffmpeg_settings(const std::string& path, bool overwrite)
{
    qel_output_file::settings how;
    how.keep_extension = true;
    how.by_name = true;
    how.replace_existing = overwrite;
    how.written_in_place_by_name = qel_video_pipe::written_by_name(path);
    return how;
}

// Removes a folder made for a trial, with what ffmpeg put in it.
struct trial_folder {
    std::string path;
    ~trial_folder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
};

} // namespace

void qel_video_pipe::check(const std::string& ffmpeg, const std::string& path, int width, int height,
                           const qel_frame_rate& fps, bool overwrite)
{
    const qel_output_file::settings by_ffmpeg = by_ffmpeg_settings(path, overwrite);
    std::optional<qel_output_file> trial(std::in_place, path, "--video " + path, by_ffmpeg);
    // A stream is not written to on trial, nor are names ffmpeg writes in place: the trial
    // goes to the same name in a folder made for it instead.
    trial_folder folder;
    if (trial->where() != qel_output_file::place::replaced) {
        std::string pattern = (std::filesystem::temp_directory_path() / "qel-video-check-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            fail_runtime("--video " + path + ": no folder for ffmpeg's trial: " + std::strerror(errno));
        folder.path = pattern;
        qel_output_file::settings in_folder = by_ffmpeg;
        in_folder.replace_existing = true;
        trial.emplace((std::filesystem::path(pattern) / std::filesystem::path(path).filename()).string(),
                      "--video " + path, in_folder);
    }
    const std::string temporary = trial->name_in_folder();
    int errors[2];
    if (::pipe2(errors, O_CLOEXEC) != 0)
        fail_runtime(path + ": cannot start ffmpeg: " + std::strerror(errno));
    // Standard input empty too: ffmpeg reads keys from it, and the user's terminal is not for it.
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_t child = -1;
    try {
        child = spawn(ffmpeg_arguments(ffmpeg, "/dev/null", temporary, path, width, height, fps), trial->folder(), nothing,
                      errors[1], path);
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
        // An empty entry in PATH, as in /usr/bin::/bin, stands for the current directory.
        if (dir.empty())
            dir = ".";
        const std::string candidate = dir + "/ffmpeg";
        struct stat info {};
        // A directory can pass the X_OK test as well, so a regular file is asked for.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos)
            return {};
        start = colon + 1;
    }
}

qel_video_pipe::qel_video_pipe(const std::string& ffmpeg, const std::string& path, int width, int height,
                               const qel_frame_rate& fps, bool overwrite)
    : path_(path), file_(path, "--video " + path, by_ffmpeg_settings(path, overwrite))
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        fail_runtime(path + ": cannot start ffmpeg: " + std::strerror(errno));
    pid_t child = -1;
    try {
        child = spawn(ffmpeg_arguments(ffmpeg, "pipe:0", file_.folder() >= 0 ? file_.name_in_folder() : file_.name_to_write(),
                                       path, width, height, fps),
                      file_.folder(), fds[0], -1, path);
    } catch (...) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw;
    }
    ::close(fds[0]);
    child_ = child;
    child_slot_ = qel_record_writer_process(child);
    input_ = fds[1];
}

bool qel_video_pipe::written_by_name(const std::string& path)
{
    if (number_pattern_at(std::filesystem::path(path).filename().string()) != std::string::npos)
        return true;
    const std::string extension = lower_extension(path);
    for (const char* segmenting : segmenting_extensions)
        if (extension == segmenting)
            return true;
    return false;
}

std::string qel_video_pipe::first_name_written(const std::string& path)
{
    const std::filesystem::path given(path);
    const std::string name = given.filename().string();
    const std::size_t at = number_pattern_at(name);
    if (at == std::string::npos)
        return path;
    // ffmpeg numbers a sequence from 1.
    const std::size_t end = name.find('d', at);
    char number[32];
    std::snprintf(number, sizeof number, ("%" + name.substr(at + 1, end - at - 1) + "d").c_str(), 1);
    return (given.parent_path() / (name.substr(0, at) + number + name.substr(end + 1))).string();
}

std::string qel_video_pipe::size_note(const std::string& path, int width, int height)
{
    if (is_picture_pattern(path) || (width % 2 == 0 && height % 2 == 0))
        return {};
    return "padded to " + std::to_string(width + width % 2) + "x" + std::to_string(height + height % 2)
           + " with black (4:2:0 needs even sides)";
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
    ++frames_written_;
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
    qel_forget_writer_process(child_slot_);
    child_slot_ = -1;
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
    qel_forget_writer_process(child_slot_);
    child_slot_ = -1;
}
