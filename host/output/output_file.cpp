// SPDX-License-Identifier: MIT
#include "output/output_file.h"

#include "command_failure.h"
#include "output/render_stop.h"
#include "output/run_leftovers.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <thread>

namespace {

constexpr char standard_output_name[] = "-";
constexpr mode_t new_file_mode = 0666;   // less the umask, as for any file a tool writes
constexpr int random_letters = 8;
// Names taken by other writers in a row before giving up: with 62^8 names, only a folder
// being filled on purpose gets there.
constexpr int name_attempts = 32;

// Random letters for a temporary's name; the kernel's random bytes, or the time and a counter
// mixed when there are none.
std::string random_name_part()
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[random_letters];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != ssize_t(sizeof bytes)) {
        static std::atomic<std::uint64_t> counter{0};
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        std::uint64_t mix = std::uint64_t(now.tv_nsec) ^ (std::uint64_t(::getpid()) << 32) ^ (counter++ * 0x9e3779b97f4a7c15u);
        for (auto& b : bytes) {
            mix = mix * 6364136223846793005u + 1442695040888963407u;
            b = static_cast<unsigned char>(mix >> 56);
        }
    }
    std::string part;
    for (const unsigned char b : bytes)
        part += letters[b % (sizeof letters - 1)];
    return part;
}

// The temporary's name in NAME's folder.
std::string temporary_name(const std::string& name, bool keep_extension)
{
    const std::filesystem::path final_name(name);
    const std::string random = random_name_part();
    if (keep_extension && final_name.has_extension())
        return "." + final_name.stem().string() + "." + random + ".tmp" + final_name.extension().string();
    return "." + name + "." + random + ".tmp";
}

// The descriptor a name stands for when it names one of the process's own ("/dev/stdout",
// "/dev/fd/3"), or -1. Such a name is written through its descriptor, where whatever was
// written before it went: opened anew, a file behind it would be written from its start, and
// replaced, the system's link would be.
int own_descriptor(const std::string& path)
{
    if (path == "/dev/stdout")
        return STDOUT_FILENO;
    if (path == "/dev/stderr")
        return STDERR_FILENO;
    for (const std::string folder : {"/dev/fd/", "/proc/self/fd/"}) {
        if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0
            || path.find_first_not_of("0123456789", folder.size()) != std::string::npos || path.size() > folder.size() + 6)
            continue;
        return std::stoi(path.substr(folder.size()));
    }
    return -1;
}

bool is_stream(const struct stat& info)
{
    return S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode);
}

// How often a FIFO without a reader is tried again: a stop is seen within that time.
constexpr auto fifo_retry = std::chrono::milliseconds(10);

} // namespace

qel_output_file::qel_output_file(const std::string& path, const std::string& label, settings how)
    : path_(path), label_(label.empty() ? path : label)
{
    const int descriptor = path == standard_output_name ? STDOUT_FILENO : own_descriptor(path);
    if (descriptor >= 0) {
        place_ = place::standard_output;
        name_to_write_ = path;
        if (how.by_name)
            return;
        // What was printed before goes first.
        std::cout.flush();
        std::fflush(stdout);
        std::cerr.flush();
        fd_ = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
        if (fd_ < 0)
            fail(descriptor == STDOUT_FILENO ? "standard output cannot be taken" : "cannot be written", errno);
        if (descriptor == STDOUT_FILENO && how.take_standard_output && ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
            fail("standard output cannot be taken", errno);
        return;
    }
    const std::filesystem::path given(path);
    name_ = given.filename().string();
    if (name_.empty() || name_ == "." || name_ == "..")
        fail_runtime(label_ + ": is a folder");
    const std::string folder = given.parent_path().empty() ? "." : given.parent_path().string();
    folder_fd_ = ::openat(qel_start_folder(), folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd_ < 0)
        fail("its folder cannot be opened", errno);
    replace_existing_ = how.replace_existing;
    name_to_write_ = path;
    name_in_folder_ = name_;
    struct stat info {};
    if (::fstatat(folder_fd_, name_.c_str(), &info, 0) == 0) {
        if (S_ISDIR(info.st_mode))
            fail_runtime(label_ + ": is a folder");
        if (is_stream(info)) {
            place_ = place::in_place;
            if (how.by_name)
                return;
            fd_ = S_ISFIFO(info.st_mode) ? open_fifo(path, how.when_stopped)
                                         : ::openat(folder_fd_, name_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd_ < 0)
                fail("cannot be written", errno);
            // Still a stream once open: a file put there since is replaced, not written into.
            if (::fstat(fd_, &info) == 0 && is_stream(info))
                return;
            ::close(fd_);
            fd_ = -1;
            place_ = place::replaced;
        }
    }
    mode_t kept_mode = 0;
    bool keep_mode = false;
    if (::fstatat(folder_fd_, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!how.replace_existing)
            fail_runtime(label_ + ": the file exists and this run did not write it; " + qel_overwrite_hint);
        if (S_ISREG(info.st_mode) && info.st_nlink > 1)
            fail_runtime(label_ + ": the file has " + std::to_string(info.st_nlink)
                         + " hard links; replacing it would split it from the others, so it is left alone");
        keep_mode = S_ISREG(info.st_mode);
        kept_mode = info.st_mode & 07777;
    }
    if (how.written_in_place_by_name) {
        place_ = place::in_place;
        return;
    }
    for (int attempt = 0; attempt < name_attempts; ++attempt) {
        name_in_folder_ = temporary_name(name_, how.keep_extension);
        // On record before it is made: a process ended between the two would leave it.
        leftover_slot_ = qel_record_temporary(folder_fd_, name_in_folder_.c_str());
        fd_ = ::openat(folder_fd_, name_in_folder_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       new_file_mode);
        if (fd_ >= 0)
            break;
        const int error = errno;
        qel_forget_temporary(leftover_slot_);
        leftover_slot_ = -1;
        errno = error;
        if (error != EEXIST)
            break;
    }
    if (fd_ < 0)
        fail("cannot be written", errno);
    name_to_write_ = (given.parent_path() / name_in_folder_).string();
    temporary_made_ = true;
    if (keep_mode && ::fchmod(fd_, kept_mode) != 0)
        fail("its permissions cannot be kept", errno);
    if (how.shown_while_written)
        put_in_place();
    if (how.by_name) {
        ::close(fd_);
        fd_ = -1;
    }
}

int qel_output_file::open_fifo(const std::string&, const std::string& when_stopped)
{
    // A blocking open() would wait for a reader deaf to the signals that stop a run: it is
    // tried without waiting (ENXIO: no reader yet) until a reader comes or a stop does.
    const qel_render_stop stop;
    for (;;) {
        const int fd = ::openat(folder_fd_, name_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd >= 0) {
            // Written as a shell's '>' writes it: a full pipe waits for the reader.
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
                const int error = errno;
                ::close(fd);
                errno = error;
                return -1;
            }
            return fd;
        }
        if (errno != ENXIO && errno != EINTR)
            return -1;
        if (stop.requested())
            fail_runtime(label_ + ": stopped by signal " + std::to_string(stop.signal_number())
                         + " while waiting for a reader of the FIFO; " + when_stopped);
        std::this_thread::sleep_for(fifo_retry);
    }
}

qel_output_file::~qel_output_file()
{
    discard();
    if (folder_fd_ >= 0)
        ::close(folder_fd_);
}

void qel_output_file::discard()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (temporary_made_)
        ::unlinkat(folder_fd_, name_in_folder_.c_str(), 0);
    temporary_made_ = false;
    qel_forget_temporary(leftover_slot_);
    leftover_slot_ = -1;
}

void qel_output_file::fail(const std::string& what, int error)
{
    discard();
    fail_runtime(label_ + ": " + what + ": " + std::strerror(error));
}

int qel_output_file::write_all(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t wrote = ::write(fd_, bytes, size);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return wrote < 0 ? errno : EIO;
        bytes += wrote;
        size -= std::size_t(wrote);
    }
    return 0;
}

void qel_output_file::write(const void* data, std::size_t size)
{
    if (const int error = write_all(data, size); error != 0)
        fail("cannot be written", error);
}

void qel_output_file::commit()
{
    if (fd_ >= 0) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            fail("cannot be written", errno);
    }
    if (temporary_made_)
        put_in_place();
}

void qel_output_file::put_in_place()
{
    // Without leave to replace, a file put at the name while this one was written stays.
    int renamed = replace_existing_ ? ::renameat(folder_fd_, name_in_folder_.c_str(), folder_fd_, name_.c_str())
                                    : ::renameat2(folder_fd_, name_in_folder_.c_str(), folder_fd_, name_.c_str(),
                                                  RENAME_NOREPLACE);
    if (renamed != 0 && !replace_existing_ && errno == EINVAL) {
        // A file system without the no-replace rename: the name is looked at just before.
        struct stat info {};
        if (::fstatat(folder_fd_, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            errno = EEXIST;
        else
            renamed = ::renameat(folder_fd_, name_in_folder_.c_str(), folder_fd_, name_.c_str());
    }
    if (renamed != 0 && errno == EEXIST)
        fail_exists();
    if (renamed != 0)
        fail("cannot be written", errno);
    temporary_made_ = false;
    qel_forget_temporary(leftover_slot_);
    leftover_slot_ = -1;
    name_in_folder_ = name_;
    name_to_write_ = path_;
}

void qel_output_file::fail_exists()
{
    discard();
    fail_runtime(label_ + ": a file was put there while this run wrote it, and this run did not write it; "
                 + qel_overwrite_hint);
}

void qel_write_output_file(const std::string& path, const void* data, std::size_t size, const std::string& label)
{
    qel_write_output_file(path, data, size, label, qel_output_file::settings{});
}

void qel_write_output_file(const std::string& path, const void* data, std::size_t size, const std::string& label,
                           const qel_output_file::settings& how)
{
    qel_output_file file(path, label, how);
    file.write(data, size);
    file.commit();
}

const char qel_overwrite_hint[] = "give -y (--overwrite) to replace it";

int qel_start_folder()
{
    // Opened once, before any plug-in can move the process elsewhere; never closed.
    static const int folder = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    return folder >= 0 ? folder : AT_FDCWD;
}
