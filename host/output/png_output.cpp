#include "output/png_output.h"

#include "host_failure.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// Rendered frames are smooth: unfiltered rows at zlib's fastest level come out within a few
// per cent of the size that the SUB or UP filter gives, at about three quarters of the time.
constexpr int png_row_filter = PNG_FILTER_NONE;
// Bigger IDAT chunks than libpng's 8 KiB: fewer chunk headers and CRC restarts per frame.
constexpr std::size_t png_chunk_bytes = std::size_t(1) << 17;

struct png_failure {
    char message[256];
};

void on_png_error(png_structp png, png_const_charp message)
{
    auto* failure = static_cast<png_failure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Plain C state only between setjmp and the end: libpng leaves by longjmp on error.
bool encode(std::FILE* file, const std::uint8_t* rgba, int width, int height, bool bottom_up, png_failure& failure)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_png_error, on_png_warning);
    if (png == nullptr) {
        std::snprintf(failure.message, sizeof failure.message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(failure.message, sizeof failure.message, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, qel_png_zlib_level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, png_row_filter);
    png_set_compression_buffer_size(png, png_chunk_bytes);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    // The fourth byte of each pixel is dropped on the way out.
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    const std::size_t stride = std::size_t(width) * 4;
    for (int y = 0; y < height; ++y) {
        const int row = bottom_up ? height - 1 - y : y;
        png_write_row(png, rgba + std::size_t(row) * stride);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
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
    const std::string temporary = qel_temporary_name(path);
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        fail_runtime(path + ": cannot be written: " + std::strerror(errno));
    png_failure failure{};
    const bool encoded = encode(file, rgba, width, height, bottom_up, failure);
    const bool closed = std::fclose(file) == 0;
    if (!encoded || !closed) {
        const int why = errno;
        std::remove(temporary.c_str());
        fail_runtime(path + ": cannot be written: " + (encoded ? std::strerror(why) : failure.message));
    }
    qel_commit_temporary(temporary, path);
}
