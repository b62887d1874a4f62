// SPDX-License-Identifier: MIT
// Faulty test plug-in: prepare fills a lookup table it never made, writing to the address of
// a member of a table at address zero, and the process dies of a segmentation fault.
#include "sound_module.h"

#include <cstddef>
#include <cstdint>

namespace {

struct lookup_table {
    int header[4];
    int entries[16];
};

class crash_in_prepare : public qel_test_sound_module {
public:
    bool prepare() override
    {
        // The address as a careless `table_->entries` would make it, computed by hand so that
        // a sanitizer build, which would stop at the null member access, reaches the fault too.
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(table_) + offsetof(lookup_table, entries);
        *reinterpret_cast<volatile int*>(at) = 1;
        return true;
    }

private:
    lookup_table* table_ = nullptr;   // meant to be made in prepare, before it is filled
};

} // namespace

QEL_TEST_PLUGIN_ENTRY_POINTS(crash_in_prepare)
