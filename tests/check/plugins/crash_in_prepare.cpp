// Faulty test plug-in: prepare writes through a pointer it never set, and the process dies of
// a segmentation fault.
#include "sound_module.h"

namespace {

class crash_in_prepare : public qel_test_sound_module {
public:
    bool prepare() override
    {
        volatile int* const table = lookup_table_;
        table[0] = 1;
        return true;
    }

private:
    int* lookup_table_ = nullptr;   // meant to be made in prepare, before it is written
};

} // namespace

QEL_TEST_PLUGIN_ENTRY_POINTS(crash_in_prepare)
