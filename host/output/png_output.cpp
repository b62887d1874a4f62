#include "output/png_output.h"

#include "command_failure.h"
#include "output/png_encoder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

constexpr mode_t new_file_mode = 0666;   // less the umask, as for any file a tool writes

// A new file at `temporary`: O_EXCL never opens what is there, a link included. What is
// there is a temporary left by a run that was killed (or something planted under that
// name): it is removed, the link itself and not its target, and the file made anew.
int create_temporary(const std::string& temporary)
{
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(temporary.c_str(), flags, new_file_mode);
    if (fd < 0 && errno == EEXIST && ::unlink(temporary.c_str()) == 0)
        fd = ::open(temporary.c_str(), flags, new_file_mode);
    return fd;
}

bool write_all(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t wrote = ::write(fd, data, size);
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += wrote;
        size -= std::size_t(wrote);
    }
    return true;
}

} // namespace

std::string qel_temporary_name(const std::string& path, bool keep_extension)
{
    const std::filesystem::path final_path(path);
    const std::string name = final_path.filename().string();
    std::string temporary = "." + name + ".tmp";
    if (keep_extension && final_path.has_extension())
        temporary = "." + final_path.stem().string() + ".tmp" + final_path.extension().string();
    return (final_path.parent_path() / temporary).string();
}

void qel_commit_temporary(const std::string& temporary, const std::string& path)
{
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int why = errno;
        std::remove(temporary.c_str());
        fail_runtime(path + ": cannot be written: " + std::strerror(why));
    }
}

void qel_write_png(const std::string& path, const std::uint8_t* rgba, int width, int height, bool bottom_up)
{
    thread_local qel_png_encoder encoder;
    const auto bytes = encoder.encode(rgba, width, height, bottom_up);
    const std::string temporary = qel_temporary_name(path);
    const int fd = create_temporary(temporary);
    if (fd < 0)
        fail_runtime(path + ": cannot be written: " + std::strerror(errno));
    const bool written = write_all(fd, bytes.data(), bytes.size());
    int why = errno;
    const bool closed = ::close(fd) == 0;
    if (written && !closed)
        why = errno;
    if (!written || !closed) {
        ::unlink(temporary.c_str());
        fail_runtime(path + ": cannot be written: " + std::strerror(why));
    }
    qel_commit_temporary(temporary, path);
}
