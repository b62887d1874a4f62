// SPDX-License-Identifier: MIT
#include "output/y4m_stream.h"

#include "command_failure.h"
#include "output/output_file.h"

#include <sys/stat.h>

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

bool is_folder(const std::string& path)
{
    // stat() follows symbolic links, so a link to a folder counts as one. A name that does not
    // exist yet is not a folder.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::string qel_y4m_stream::header(int width, int height, int fps, qel_chroma_layout layout)
{
    return header(width, height, qel_frame_rate{fps, 1}, layout);
}

std::string qel_y4m_stream::header(int width, int height, const qel_frame_rate& fps, qel_chroma_layout layout)
{
    const char* chroma = layout == qel_chroma_layout::c444 ? "C444 XYSCSS=444" : "C420jpeg XYSCSS=420JPEG";
    // The fixed text takes about 70 characters and the four numbers at most 62, so the line is
    // never cut. 640x360 at 30 frames a second starts "YUV4MPEG2 W640 H360 F30:1".
    char text[160];
    std::snprintf(text, sizeof text, "YUV4MPEG2 W%d H%d F%lld:%lld Ip A1:1 %s XCOLORRANGE=LIMITED\n", width, height,
                  fps.numerator, fps.denominator, chroma);
    return text;
}

qel_y4m_stream::qel_y4m_stream(const std::string& path, int width, int height, int fps, qel_chroma_layout layout)
    : qel_y4m_stream(path, width, height, qel_frame_rate{fps, 1}, layout, true)
{
}

qel_y4m_stream::qel_y4m_stream(const std::string& path, int width, int height, const qel_frame_rate& fps,
                               qel_chroma_layout layout, bool overwrite)
    : path_(path), header_(header(width, height, fps, layout))
{
    // Sized once here; each write() converts into the same planes.
    qel_size_yuv_planes(planes_, width, height, layout);
    if (path != standard_output_name && is_folder(path))
        fail_runtime(option_label(path) + ": is a folder; the stream is written to a file, a FIFO or '-'");
    qel_output_file::settings how;
    how.take_standard_output = true;
    how.when_stopped = "nothing was rendered";
    how.replace_existing = overwrite;
    // Made only after the folder check, so a folder's name gets that message and no output is
    // opened for it.
    file_.emplace(path, option_label(path), how);
}

// Without close(), file_ is destroyed uncommitted.
qel_y4m_stream::~qel_y4m_stream() = default;

void qel_y4m_stream::write(const qel_frame& frame)
{
    // The header goes out with the first frame, so a stream closed before any frame has had
    // nothing written to it.
    if (frames_written_ == 0)
        write_bytes(reinterpret_cast<const std::uint8_t*>(header_.data()), header_.size());
    qel_convert_to_yuv(frame.rgba.data(), true, planes_);
    // The array's size counts its terminating null, which must not reach the stream: 7 bytes, 6
    // written.
    write_bytes(reinterpret_cast<const std::uint8_t*>(frame_marker), sizeof frame_marker - 1);
    write_bytes(planes_.bytes.data(), planes_.bytes.size());
    // Counted only once the whole frame is out: a reader that leaves during the fourth frame is
    // reported as closing after 3 frames.
    ++frames_written_;
}

void qel_y4m_stream::write_bytes(const std::uint8_t* data, std::size_t size)
{
    // write_all() gives back an errno value, 0 for success. EPIPE gets its own message because it
    // means the reader has gone.
    const int error = file_->write_all(data, size);
    if (error == EPIPE)
        fail_runtime(option_label(path_) + ": the reader closed the stream after " + std::to_string(frames_written_)
                     + (frames_written_ == 1 ? " frame" : " frames") + "; the run stopped");
    if (error != 0)
        fail_runtime(option_label(path_) + ": cannot be written: " + std::strerror(error));
}

void qel_y4m_stream::close()
{
    // The reset makes a second close() do nothing. No write() may follow, as write_bytes() uses
    // file_ without checking it.
    if (file_)
        file_->commit();
    file_.reset();
}
