// SPDX-License-Identifier: MIT
#include "png_picture.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <set>

// Check error before using at(): when the second read step fails, width and height stay set
// although rgba is empty.
png_picture decode_png(const std::filesystem::path& path)
{
    png_picture picture;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        picture.error = path.string() + ": " + image.message;
        return picture;
    }
    // Set between the two read steps, this makes libpng convert any source format to RGBA.
    // PNG_IMAGE_SIZE depends on it, so the buffer is sized afterwards, at four bytes a pixel.
    image.format = PNG_FORMAT_RGBA;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
        picture.error = path.string() + ": " + image.message;
        picture.rgba.clear();
    }
    png_image_free(&image);
    return picture;
}

bool write_plain_png(const std::filesystem::path& path, int width, int height, const std::uint8_t rgba[4])
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        std::copy(rgba, rgba + 4, &pixels[i]);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    const bool written = png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return written;
}

namespace {

// Most significant byte first, as PNG stores integers: 320 becomes 00 00 01 40.
void put_u32(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((value >> shift) & 0xff));
}

// The length covers the data alone, while the CRC covers the type and the data, hence the joined
// string.
void put_chunk(std::string& out, const char* type, const std::string& data)
{
    put_u32(out, std::uint32_t(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    put_u32(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

} // namespace

std::string png_with_cut_data(std::uint32_t width, std::uint32_t height)
{
    std::string file = "\x89PNG\r\n\x1a\n";
    std::string header;
    put_u32(header, width);
    put_u32(header, height);
    // The explicit length keeps the zero bytes, at which a plain C string would end. Likewise for
    // the IDAT data below.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    put_chunk(file, "IHDR", header);
    // A zlib header and the start of a stored block, no more.
    put_chunk(file, "IDAT", std::string("\x78\x01\x01\x00", 4));
    put_chunk(file, "IEND", "");
    return file;
}

// Alpha is left out, so pixels that differ only in opacity count as one colour.
std::size_t distinct_colours(const png_picture& picture)
{
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 3 < picture.rgba.size(); i += 4)
        colours.insert(std::uint32_t(picture.rgba[i]) << 16 | std::uint32_t(picture.rgba[i + 1]) << 8
                       | picture.rgba[i + 2]);
    return colours.size();
}

double dark_share(const png_picture& picture, int level)
{
    std::size_t dark = 0;
    const std::size_t count = picture.rgba.size() / 4;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = &picture.rgba[i * 4];
        if (p[0] < level && p[1] < level && p[2] < level)
            ++dark;
    }
    // A picture without pixels counts as wholly dark, so a failed decode cannot pass for a bright
    // one.
    return count == 0 ? 1.0 : double(dark) / double(count);
}

picture_difference compare_pictures(const png_picture& a, const png_picture& b)
{
    // The box starts inside out, so the first differing pixel sets all four sides. Differences at
    // (3, 5) and (7, 2) give left 3, right 7, top 2, bottom 5.
    picture_difference d;
    d.left = a.width;
    d.top = a.height;
    // Only the area both pictures share is compared; a difference in size is not reported, so
    // check sizes separately.
    for (int y = 0; y < a.height && y < b.height; ++y) {
        for (int x = 0; x < a.width && x < b.width; ++x) {
            // Three bytes: red, green and blue, without alpha.
            if (std::memcmp(a.at(x, y), b.at(x, y), 3) == 0)
                continue;
            ++d.pixels;
            d.left = std::min(d.left, x);
            d.right = std::max(d.right, x);
            d.top = std::min(d.top, y);
            d.bottom = std::max(d.bottom, y);
        }
    }
    return d;
}
