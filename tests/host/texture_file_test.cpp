// Texture files as the host reads them: a picture beyond the GL texture limit is refused from
// its header, before its data is read, and one within the limit whose data ends early is
// refused as damaged.
#include "host_failure.h"
#include "scene/image_file.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void put_u32(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char((value >> shift) & 0xff));
}

void put_chunk(std::string& out, const char* type, const std::string& data)
{
    put_u32(out, std::uint32_t(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    put_u32(out, std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

// A PNG of `width` x `height` (RGB, 8 bits) whose image data stops after a few bytes.
std::string png_with_cut_data(std::uint32_t width, std::uint32_t height)
{
    std::string file = "\x89PNG\r\n\x1a\n";
    std::string header;
    put_u32(header, width);
    put_u32(header, height);
    header += std::string("\x08\x02\x00\x00\x00", 5);
    put_chunk(file, "IHDR", header);
    put_chunk(file, "IDAT", std::string("\x78\x01\x01\x00", 4));
    put_chunk(file, "IEND", "");
    return file;
}

std::string failure_of(const fs::path& file, int max_side)
{
    try {
        qel_read_png_file(file.string(), max_side);
    } catch (const qel_host_failure& failure) {
        return failure.what();
    }
    return "";
}

struct texture_file : testing::Test {
    fs::path folder = fs::temp_directory_path() / ("qel-texture-file-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }
    fs::path write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return folder / name;
    }
};

TEST_F(texture_file, beyond_the_gl_limit_is_refused_from_its_header)
{
    const fs::path file = write("wide.png", png_with_cut_data(65, 2));
    const std::string message = failure_of(file, 64);
    EXPECT_NE(message.find(file.string() + ": the PNG image is 65x2; this GL takes textures of at most 64 on a side"),
              std::string::npos)
        << message;
    EXPECT_EQ(qel_read_png_header(file.string()).width, 65) << "the header alone is sound";
}

TEST_F(texture_file, within_the_limit_with_its_data_cut_is_refused_as_damaged)
{
    const fs::path file = write("cut.png", png_with_cut_data(64, 2));
    const std::string message = failure_of(file, 64);
    EXPECT_NE(message.find(file.string() + ": the PNG image is damaged"), std::string::npos) << message;
}

} // namespace
