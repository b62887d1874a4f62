// SPDX-License-Identifier: MIT
// qel_text under arbitrary sequences of assignment (from strings, from other texts, from
// itself), copy construction, pushes of any character (zero included), writes within the text
// and clear, on two texts at once, checked after every step against a model of the stored
// characters: contents, length() discounting one trailing zero, and the 100-character blocks.
#include "fuzz_input.h"
#include "qel_text.h"

#include <cstdint>
#include <memory>
#include <string>

namespace {

std::string stored(const qel_text& t)
{
    return std::string(t.chars.storage == nullptr ? "" : t.chars.storage, t.chars.used);
}

// The block a text holds after its characters were pushed one by one from empty.
std::uint32_t block_for(std::size_t characters)
{
    return characters == 0 ? 0 : std::uint32_t((characters + 99) / 100 * 100);
}

std::uint32_t expected_length(const std::string& s)
{
    return !s.empty() && s.back() == '\0' ? std::uint32_t(s.size() - 1) : std::uint32_t(s.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input in(data, size);
    std::unique_ptr<qel_text> texts[2] = {std::make_unique<qel_text>(), std::make_unique<qel_text>()};
    // Every operation here builds a text by pushes from empty or writes within it, so its
    // block is always the one block_for gives.
    std::string model[2];
    while (!in.empty()) {
        const int op = in.byte();
        const int x = op & 1;
        const int y = (op >> 1) & 1;
        qel_text& t = *texts[x];
        switch ((op >> 2) % 7) {
        case 0: {
            const std::string s = in.text(250);
            t = s.c_str();
            model[x] = s;
            break;
        }
        case 1:
            // x == y is assignment to itself, which must leave the text as it is.
            t = *texts[y];
            if (x != y)
                model[x] = model[y].substr(0, expected_length(model[y]));
            break;
        case 2: {
            auto copy = std::make_unique<qel_text>(*texts[y]);
            model[x] = model[y].substr(0, expected_length(model[y]));
            texts[x] = std::move(copy);
            break;
        }
        case 3: {
            const char c = char(in.byte());
            FUZZ_CHECK(t.push(c) == model[x].size() + 1);
            model[x].push_back(c);
            break;
        }
        case 4:
            if (!model[x].empty()) {
                const std::uint32_t i = in.u32() % std::uint32_t(model[x].size());
                const char c = char(in.byte());
                t[i] = c;
                model[x][i] = c;
            }
            break;
        case 5:
            t.clear();
            model[x].clear();
            break;
        case 6: {
            const qel_text built(in.text(250).c_str());
            FUZZ_CHECK(built.length() == built.chars.used);
            FUZZ_CHECK(built.chars.allocated == block_for(built.chars.used));
            break;
        }
        }
        for (int k = 0; k < 2; ++k) {
            const qel_text& u = *texts[k];
            FUZZ_CHECK(stored(u) == model[k]);
            FUZZ_CHECK(u.length() == expected_length(model[k]));
            FUZZ_CHECK((u.chars.storage == nullptr) == (u.chars.allocated == 0));
            FUZZ_CHECK(u.chars.allocated == block_for(model[k].size()));
        }
    }
    return 0;
}
