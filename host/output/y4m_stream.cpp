#include "output/y4m_stream.h"

#include "command_failure.h"
#include "output/png_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr char standard_output_name[] = "-";
constexpr char frame_marker[] = "FRAME\n";

std::string option_label(const std::string& path)
{
    return "--y4m " + path;
}

// Takes the process's standard output for the stream and points descriptor 1 at standard
// error; returns the stream's own descriptor.
int take_standard_output()
{
    std::fflush(stdout);
    const int stream = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (stream < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        fail_runtime(option_label(standard_output_name) + ": standard output cannot be taken: " + std::strerror(errno));
    return stream;
}

enum class destination_kind { file, stream_device, folder };

destination_kind kind_of(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return destination_kind::file;
    if (S_ISDIR(info.st_mode))
        return destination_kind::folder;
    return S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) ? destination_kind::stream_device : destination_kind::file;
}

} // namespace

std::string qel_y4m_stream::header(int width, int height, int fps, qel_chroma_layout layout)
{
    const char* chroma = layout == qel_chroma_layout::c444 ? "C444 XYSCSS=444" : "C420jpeg XYSCSS=420JPEG";
    char text[160];
    std::snprintf(text, sizeof text, "YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 %s XCOLORRANGE=LIMITED\n", width, height, fps,
                  chroma);
    return text;
}

qel_y4m_stream::qel_y4m_stream(const std::string& path, int width, int height, int fps, qel_chroma_layout layout)
    : path_(path), header_(header(width, height, fps, layout))
{
    qel_size_yuv_planes(planes_, width, height, layout);
    if (path == standard_output_name) {
        fd_ = take_standard_output();
        owns_fd_ = true;
        return;
    }
    const destination_kind kind = kind_of(path);
    if (kind == destination_kind::folder)
        fail_runtime(option_label(path) + ": is a folder; the stream is written to a file, a FIFO or '-'");
    if (kind == destination_kind::stream_device) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    } else {
        temporary_ = qel_temporary_name(path);
        // A file or link left at the temporary name is removed, not written through.
        std::remove(temporary_.c_str());
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    if (fd_ < 0)
        fail_runtime(option_label(path) + ": cannot be written: " + std::strerror(errno));
    owns_fd_ = true;
}

qel_y4m_stream::~qel_y4m_stream()
{
    if (owns_fd_)
        ::close(fd_);
    if (!temporary_.empty())
        std::remove(temporary_.c_str());
}

void qel_y4m_stream::write(const qel_frame& frame)
{
    if (frames_written_ == 0)
        write_bytes(reinterpret_cast<const std::uint8_t*>(header_.data()), header_.size());
    qel_convert_to_yuv(frame.rgba.data(), true, planes_);
    write_bytes(reinterpret_cast<const std::uint8_t*>(frame_marker), sizeof frame_marker - 1);
    write_bytes(planes_.bytes.data(), planes_.bytes.size());
    ++frames_written_;
}

void qel_y4m_stream::write_bytes(const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t wrote = ::write(fd_, data, size);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0 && errno == EPIPE)
            fail_runtime(option_label(path_) + ": the reader closed the stream after " + std::to_string(frames_written_)
                         + (frames_written_ == 1 ? " frame" : " frames") + "; the run stopped");
        if (wrote <= 0)
            fail_runtime(option_label(path_) + ": cannot be written: " + std::strerror(wrote < 0 ? errno : EIO));
        data += wrote;
        size -= std::size_t(wrote);
    }
}

void qel_y4m_stream::close()
{
    if (!owns_fd_)
        return;
    owns_fd_ = false;
    if (::close(fd_) != 0)
        fail_runtime(option_label(path_) + ": cannot be written: " + std::strerror(errno));
    if (!temporary_.empty()) {
        const std::string temporary = std::move(temporary_);
        temporary_.clear();
        qel_commit_temporary(temporary, path_);
    }
}
