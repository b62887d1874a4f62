// SPDX-License-Identifier: MIT
// Reads a fuzzer's bytes as a stream of small values; once the bytes run out every read gives
// zero, so each input is a complete, finite program of operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class fuzz_input {
public:
    fuzz_input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return offset_ >= size_; }

    std::uint8_t byte()
    {
        return offset_ < size_ ? data_[offset_++] : 0;
    }

    std::uint32_t u32()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= std::uint32_t(byte()) << (8 * i);
        return value;
    }

    // Any bit pattern: NaNs, infinities, subnormals and negative zero included.
    float any_float()
    {
        const std::uint32_t bits = u32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // Up to `most` characters, none of them zero.
    std::string text(std::size_t most)
    {
        const std::size_t length = byte() % (most + 1);
        std::string s;
        for (std::size_t i = 0; i < length && !empty(); ++i) {
            const char c = char(byte());
            s.push_back(c == '\0' ? '0' : c);
        }
        return s;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t offset_ = 0;
};

// A broken property: reported and turned into a crash, which libFuzzer keeps as a finding.
[[noreturn]] void fuzz_failure(const char* what);
#define FUZZ_CHECK(condition)                                                                   \
    do {                                                                                        \
        if (!(condition))                                                                       \
            fuzz_failure(#condition);                                                           \
    } while (false)
