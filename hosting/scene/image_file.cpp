// SPDX-License-Identifier: MIT
#include "scene/image_file.h"

#include "qel_failure.h"

#include <png.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Turns a path into a checked PNG size or a decoded RGBA picture. Both entry points open the file
// as a regular file, compare its leading bytes, let libpng parse the header and check the declared
// size; only the full read goes on to decode pixels. A step that fails throws with the path at the
// front of its message, and the file and libpng's state are released by their owners on the way
// out. Nothing is kept between calls.
constexpr unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// Frees libpng's state however the read ends.
struct png_image_guard {
    // Held by reference, so the guard has to be declared after the image and go before it.
    png_image& image;
    ~png_image_guard() { png_image_free(&image); }
};

// Takes the result of either stat or fstat, and returns only for a regular file.
void require_regular_file(const std::string& path, const struct stat& info)
{
    if (S_ISDIR(info.st_mode))
        qel_fail(qel_failure_kind::file, path + ": is a directory, not a texture file (a PNG image)");
    if (!S_ISREG(info.st_mode))
        qel_fail(qel_failure_kind::file, path + ": is not a regular file, so not a texture file");
}

// Opens a regular file only. The check comes first, so that a FIFO is never opened; the
// open does not block either (O_NONBLOCK), and the file opened is checked again, in case
// another took its name in between.
file_ptr open_texture_file(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        qel_fail(qel_failure_kind::file, path + ": cannot open the texture file: " + std::strerror(errno));
    require_regular_file(path, info);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        qel_fail(qel_failure_kind::file, path + ": cannot open the texture file: " + std::strerror(errno));
    const bool checked = ::fstat(fd, &info) == 0;
    // Saved at once, because close() below may overwrite errno.
    const int why = errno;
    if (!checked || !S_ISREG(info.st_mode)) {
        ::close(fd);
        // If fstat worked, the type is wrong and this call throws the precise reason; the general
        // message below is for a failed fstat.
        if (checked)
            require_regular_file(path, info);
        qel_fail(qel_failure_kind::file, path + ": cannot open the texture file: " + std::strerror(why));
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        // fdopen takes over the descriptor only when it succeeds, so here it is still ours to
        // close.
        const int why = errno;
        ::close(fd);
        qel_fail(qel_failure_kind::file, path + ": cannot open the texture file: " + std::strerror(why));
    }
    return file_ptr(file);
}

void require_png_signature(const std::string& path, std::FILE* file)
{
    unsigned char head[sizeof png_signature] = {};
    // A file shorter than the signature fails the count test and gets the same message as one with
    // other bytes.
    if (std::fread(head, 1, sizeof head, file) != sizeof head || std::memcmp(head, png_signature, sizeof head) != 0)
        qel_fail(qel_failure_kind::file, path + ": not a PNG image (texture files are PNG)");
    // libpng reads the signature itself, so it must find the stream at its start.
    std::rewind(file);
}

// Reads the header into `image`; refuses a declared size beyond qel_max_texture_file_side
// or `max_side`.
void begin_read(const std::string& path, std::FILE* file, png_image& image, int max_side)
{
    if (!png_image_begin_read_from_stdio(&image, file))
        qel_fail(qel_failure_kind::file, path + ": cannot read the PNG image: " + image.message);
    const std::string size = std::to_string(image.width) + "x" + std::to_string(image.height);
    if (image.width < 1 || image.height < 1 || image.width > unsigned(qel_max_texture_file_side)
        || image.height > unsigned(qel_max_texture_file_side))
        qel_fail(qel_failure_kind::file, path + ": the PNG image is " + size + "; texture pictures must be 1 to "
                     + std::to_string(qel_max_texture_file_side) + " on a side");
    // With a max_side of 4096, a 5000x100 picture passes the check above and is refused here.
    if (image.width > unsigned(max_side) || image.height > unsigned(max_side))
        qel_fail(qel_failure_kind::file, path + ": the PNG image is " + size + "; this GL takes textures of at most "
                     + std::to_string(max_side) + " on a side");
}

png_image fresh_image()
{
    // libpng's simplified API wants the structure zeroed and its version set before the first read
    // call.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    return image;
}

} // namespace

qel_png_file_size qel_read_png_header(const std::string& path)
{
    const file_ptr file = open_texture_file(path);
    require_png_signature(path, file.get());
    png_image image = fresh_image();
    png_image_guard guard{image};
    begin_read(path, file.get(), image, qel_max_texture_file_side);
    return {int(image.width), int(image.height)};
}

qel_rgba_image qel_read_png_file(const std::string& path, int max_side)
{
    const file_ptr file = open_texture_file(path);
    require_png_signature(path, file.get());
    png_image image = fresh_image();
    png_image_guard guard{image};
    // Raised to at least 1, since begin_read compares as unsigned and a negative limit would
    // become a huge one.
    begin_read(path, file.get(), image, std::max(max_side, 1));
    // Has to be set between the two libpng calls: the second converts to whatever format stands
    // here.
    image.format = PNG_FORMAT_RGBA;
    qel_rgba_image picture(int(image.width), int(image.height));
    // A row stride of 0 means tightly packed rows, so the buffer must hold width * height * 4
    // bytes.
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr))
        qel_fail(qel_failure_kind::file, path + ": the PNG image is damaged: " + image.message);
    return picture;
}
