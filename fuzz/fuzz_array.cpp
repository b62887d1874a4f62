// SPDX-License-Identifier: MIT
// qel_array under arbitrary sequences of push, subscript (near and far), reads that grow,
// clear and indexes whose growth cannot be represented, for plain and for text elements,
// checked after every step against a model: the fields' invariants, the fixed growth margin,
// the elements set so far, and failure without change.
#include "fuzz_input.h"
#include "qel_array.h"
#include "qel_text.h"

#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t near_indexes = 1024;   // far enough to grow several times, small enough to be quick

template <typename T>
void check_fields(const qel_array<T>& a, std::size_t model_size)
{
    FUZZ_CHECK((a.storage == nullptr) == (a.allocated == 0));
    FUZZ_CHECK(a.used <= a.allocated);
    FUZZ_CHECK(a.used == model_size);
    FUZZ_CHECK(a.increment == 100);
    FUZZ_CHECK(a.spare_value == 0);
}

// What a subscript at i must leave: growth to exactly i + 100 when i was beyond the block.
template <typename T>
void check_growth(const qel_array<T>& a, std::uint32_t i, std::uint32_t allocated_before)
{
    if (i >= allocated_before)
        FUZZ_CHECK(a.allocated == i + 100);
    else
        FUZZ_CHECK(a.allocated == allocated_before);
}

template <typename T>
void check_unrepresentable_index(qel_array<T>& a, fuzz_input& in)
{
    // Within 100 of the top: i + 100 does not fit the 32-bit count.
    const std::uint32_t i = std::numeric_limits<std::uint32_t>::max() - in.byte() % 100;
    const auto allocated = a.allocated;
    const auto used = a.used;
    const T* storage = a.storage;
    bool refused = false;
    try {
        (void)a[i];
    } catch (const std::bad_alloc&) {
        refused = true;
    }
    FUZZ_CHECK(refused);
    FUZZ_CHECK(a.allocated == allocated && a.used == used && a.storage == storage);
}

void run_ints(fuzz_input& in)
{
    qel_array<int> a;
    std::vector<std::optional<int>> model;
    while (!in.empty()) {
        const std::uint32_t allocated_before = a.allocated;
        switch (in.byte() % 6) {
        case 0: {
            const int v = int(in.u32());
            const std::uint32_t index = a.used;
            FUZZ_CHECK(a.push(v) == index + 1);
            model.push_back(v);
            check_growth(a, index, allocated_before);
            break;
        }
        case 1: {
            const std::uint32_t i = in.u32() % near_indexes;
            const int v = int(in.u32());
            a[i] = v;
            if (i >= model.size())
                model.resize(i + 1);
            model[i] = v;
            check_growth(a, i, allocated_before);
            break;
        }
        case 2: {
            // A read grows and counts just like a write; the new elements hold no value yet.
            const std::uint32_t i = in.u32() % near_indexes;
            (void)a[i];
            if (i >= model.size())
                model.resize(i + 1);
            check_growth(a, i, allocated_before);
            break;
        }
        case 3: {
            // Pushing an element of the array itself, across the growth it may cause.
            if (model.empty())
                break;
            const std::uint32_t j = in.u32() % std::uint32_t(model.size());
            if (!model[j])
                break;
            a.push(a.storage[j]);
            model.push_back(model[j]);
            check_growth(a, std::uint32_t(model.size() - 1), allocated_before);
            break;
        }
        case 4:
            a.clear();
            model.clear();
            FUZZ_CHECK(a.allocated == 0 && a.storage == nullptr);
            break;
        case 5:
            check_unrepresentable_index(a, in);
            break;
        }
        check_fields(a, model.size());
        for (std::size_t k = 0; k < model.size(); ++k)
            if (model[k])
                FUZZ_CHECK(a.storage[k] == *model[k]);
    }
}

std::string contents(const qel_text& t)
{
    return std::string(t.chars.storage == nullptr ? "" : t.chars.storage, t.chars.used);
}

// Texts as elements: every growth copies them into a new block of constructed texts.
void run_texts(fuzz_input& in)
{
    qel_array<qel_text> a;
    std::vector<std::string> model;   // elements never set are empty texts
    while (!in.empty()) {
        const std::uint32_t allocated_before = a.allocated;
        switch (in.byte() % 4) {
        case 0: {
            const std::uint32_t i = in.u32() % (near_indexes / 4);
            const std::string s = in.text(150);
            a[i] = s.c_str();
            if (i >= model.size())
                model.resize(i + 1);
            model[i] = s;
            check_growth(a, i, allocated_before);
            break;
        }
        case 1: {
            const qel_text t(in.text(150).c_str());
            a.push(t);
            model.push_back(contents(t));
            check_growth(a, std::uint32_t(model.size() - 1), allocated_before);
            break;
        }
        case 2:
            a.clear();
            model.clear();
            break;
        case 3:
            check_unrepresentable_index(a, in);
            break;
        }
        check_fields(a, model.size());
        for (std::size_t k = 0; k < model.size(); ++k)
            FUZZ_CHECK(contents(a.storage[k]) == model[k]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input in(data, size);
    if (in.byte() % 2 == 0)
        run_ints(in);
    else
        run_texts(in);
    return 0;
}
