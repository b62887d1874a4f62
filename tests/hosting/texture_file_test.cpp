// SPDX-License-Identifier: MIT
// Texture files as the host reads them: a picture beyond the GL texture limit is refused from
// its header, before its data is read, and one within the limit whose data ends early is
// refused as damaged.
#include "qel_failure.h"
#include "scene/image_file.h"
#include "png_picture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string failure_of(const fs::path& file, int max_side)
{
    try {
        qel_read_png_file(file.string(), max_side);
    } catch (const qel_failure& failure) {
        return failure.what();
    }
    return "";
}

struct TextureFile : testing::Test {
    fs::path folder = fs::temp_directory_path() / ("qel-texture-file-" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }
    fs::path write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return folder / name;
    }
};

TEST_F(TextureFile, BeyondTheGlLimitIsRefusedFromItsHeader)
{
    const fs::path file = write("wide.png", png_with_cut_data(65, 2));
    const std::string message = failure_of(file, 64);
    EXPECT_NE(message.find(file.string() + ": the PNG image is 65x2; this GL takes textures of at most 64 on a side"),
              std::string::npos)
        << message;
    EXPECT_EQ(qel_read_png_header(file.string()).width, 65) << "the header alone is sound";
}

TEST_F(TextureFile, WithinTheLimitWithItsDataCutIsRefusedAsDamaged)
{
    const fs::path file = write("cut.png", png_with_cut_data(64, 2));
    const std::string message = failure_of(file, 64);
    EXPECT_NE(message.find(file.string() + ": the PNG image is damaged"), std::string::npos) << message;
}

} // namespace
