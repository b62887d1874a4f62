#include "scene/image_file.h"

#include "host_failure.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Frees libpng's state however the read ends.
struct png_image_guard {
    png_image& image;
    ~png_image_guard() { png_image_free(&image); }
};

} // namespace

qel_rgba_image qel_read_png_file(const std::string& path)
{
    std::unique_ptr<std::FILE, file_closer> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        fail_runtime(path + ": cannot open the texture file: " + std::strerror(errno));
    unsigned char head[sizeof png_signature] = {};
    if (std::fread(head, 1, sizeof head, file.get()) != sizeof head
        || std::memcmp(head, png_signature, sizeof head) != 0)
        fail_runtime(path + ": not a PNG image (texture files are PNG)");
    std::rewind(file.get());

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    png_image_guard guard{image};
    if (!png_image_begin_read_from_stdio(&image, file.get()))
        fail_runtime(path + ": cannot read the PNG image: " + image.message);
    if (image.width < 1 || image.height < 1 || image.width > unsigned(qel_max_texture_file_side)
        || image.height > unsigned(qel_max_texture_file_side))
        fail_runtime(path + ": the PNG image is " + std::to_string(image.width) + "x" + std::to_string(image.height)
                     + "; texture pictures must be 1 to " + std::to_string(qel_max_texture_file_side) + " on a side");
    image.format = PNG_FORMAT_RGBA;
    qel_rgba_image picture(int(image.width), int(image.height));
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr))
        fail_runtime(path + ": the PNG image is damaged: " + image.message);
    return picture;
}
