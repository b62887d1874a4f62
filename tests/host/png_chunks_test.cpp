// SPDX-License-Identifier: MIT
// The chunk list of every PNG qel-host writes, walked byte by byte: the signature, IHDR first
// with the picture's size, the IDAT chunks one after another, IEND last with nothing after it,
// and each chunk's CRC as zlib computes it. Decoders forgive a missing IEND or a wrong CRC, so
// decoding the file proves none of this.
#include "output/contact_sheet.h"
#include "output/png_output.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Unsigned, because 0x89 does not fit a signed char. There is no terminating zero, so sizeof gives
// exactly 8.
constexpr unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Each byte passes through uint8_t first, since a negative char would otherwise spread its sign
// over the higher bytes. Bytes 00 00 01 2C give 300. The caller makes sure that four bytes exist
// from `at`.
std::uint32_t big_endian(const std::string& bytes, std::size_t at)
{
    return std::uint32_t(std::uint8_t(bytes[at])) << 24 | std::uint32_t(std::uint8_t(bytes[at + 1])) << 16
           | std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

struct chunk {
    std::string type;
    std::string data;
};

// The chunks of `bytes` in order; a broken expectation is a test failure naming the chunk.
std::vector<chunk> walk_chunks(const std::string& bytes)
{
    std::vector<chunk> chunks;
    EXPECT_GE(bytes.size(), sizeof png_signature);
    // A file shorter than the signature also compares unequal and returns here, so the walk below
    // starts within the bytes.
    if (bytes.compare(0, sizeof png_signature, reinterpret_cast<const char*>(png_signature), sizeof png_signature) != 0) {
        ADD_FAILURE() << "the file does not start with the PNG signature";
        return chunks;
    }
    std::size_t at = sizeof png_signature;
    while (at < bytes.size()) {
        // Twelve bytes is the smallest chunk: length, type and CRC of four each, with no data.
        // Passing this check also keeps the subtraction below from wrapping round. Stray bytes
        // after IEND end up here or are read as a further chunk, so they do not go unnoticed.
        if (bytes.size() - at < 12) {
            ADD_FAILURE() << "a chunk is cut off at byte " << at;
            break;
        }
        const std::uint32_t length = big_endian(bytes, at);
        // Compared by subtraction, so that a huge claimed length cannot overflow a sum.
        if (bytes.size() - at - 12 < length) {
            ADD_FAILURE() << "chunk " << chunks.size() << " claims " << length << " bytes past the end of the file";
            break;
        }
        chunk c{bytes.substr(at + 4, 4), bytes.substr(at + 8, length)};
        // The CRC covers type and data but not the length field; for an empty IEND that is just
        // the four type letters.
        const std::string covered = bytes.substr(at + 4, 4 + std::size_t(length));
        const auto crc = std::uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(covered.data()), uInt(covered.size())));
        EXPECT_EQ(big_endian(bytes, at + 8 + length), crc) << "the CRC of chunk " << chunks.size() << " (" << c.type
                                                           << ") is wrong";
        chunks.push_back(std::move(c));
        // A 13-byte IHDR at offset 8 puts the next chunk at 8 + 12 + 13 = 33.
        at += 12 + std::size_t(length);
    }
    return chunks;
}

// A file that cannot be opened reads as empty and fails at the signature. A failed ASSERT leaves
// only this function, and the calling test goes on.
void expect_well_formed(const fs::path& path, int width, int height)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<chunk> chunks = walk_chunks(bytes);
    // Must stop here on failure, because front() and back() need a chunk to exist.
    ASSERT_GE(chunks.size(), 3u) << "IHDR, IDAT and IEND at least";
    EXPECT_EQ(chunks.front().type, "IHDR") << "the first chunk";
    // Also an ASSERT, since the width and height are read from the first eight of these bytes.
    ASSERT_EQ(chunks.front().data.size(), 13u) << "IHDR's length";
    EXPECT_EQ(big_endian(chunks.front().data, 0), std::uint32_t(width)) << "IHDR's width";
    EXPECT_EQ(big_endian(chunks.front().data, 4), std::uint32_t(height)) << "IHDR's height";
    EXPECT_EQ(chunks.back().type, "IEND") << "the last chunk";
    EXPECT_EQ(chunks.back().data.size(), 0u) << "IEND carries no data";
    // IDAT chunks follow one another with nothing between them; IHDR and IEND appear once.
    std::size_t first_idat = chunks.size(), last_idat = 0, idats = 0, ihdrs = 0, iends = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].type == "IDAT") {
            first_idat = std::min(first_idat, i);
            last_idat = i;
            ++idats;
        }
        ihdrs += chunks[i].type == "IHDR";
        iends += chunks[i].type == "IEND";
    }
    EXPECT_GE(idats, 1u) << "no IDAT chunk";
    // IDATs at 1, 2, 3 give 3 - 1 + 1 = 3, equal to their count; at 1 and 3 they give 3 against 2.
    EXPECT_EQ(last_idat - first_idat + 1, idats) << "the IDAT chunks are not consecutive";
    EXPECT_EQ(ihdrs, 1u);
    EXPECT_EQ(iends, 1u);
}

class PngChunks : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side out of each other's folder;
        // what an earlier run left under the same id is removed first.
        folder_ = fs::temp_directory_path() / ("qel-png-chunks-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST_F(PngChunks, AFrameFileIsSignatureIhdrIdatIendWithEveryCrcRight)
{
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {37, 5}, {300, 200}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        std::vector<std::uint8_t> rgba(std::size_t(size.width) * std::size_t(size.height) * 4);
        // Varied bytes rather than one flat colour, wrapping at 256: index 100 gives 700 + 7 =
        // 707, stored as 195.
        for (std::size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = std::uint8_t(i * 7 + i / 13);
        const fs::path path = folder_ / "frame.png";
        qel_write_png(path.string(), rgba.data(), size.width, size.height, true);
        expect_well_formed(path, size.width, size.height);
    }
}

TEST_F(PngChunks, AContactSheetIsSignatureIhdrIdatIendWithEveryCrcRight)
{
    // The arguments match the five 20 by 10 frames added below.
    qel_contact_sheet sheet(5, 20, 10);
    for (std::int64_t i = 0; i < 5; ++i) {
        qel_frame frame;
        frame.index = i;
        frame.width = 20;
        frame.height = 10;
        // Each frame has one flat value, from 0 up to 160, which still fits a byte.
        frame.rgba.assign(20 * 10 * 4, std::uint8_t(40 * i));
        sheet.add(frame);
    }
    const fs::path path = folder_ / "sheet.png";
    sheet.write(path.string());
    // The expected size comes from the sheet itself, so this checks the header against the image
    // and not the layout.
    expect_well_formed(path, sheet.image().width, sheet.image().height);
}

} // namespace
