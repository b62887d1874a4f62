// SPDX-License-Identifier: MIT
// Faulty test plug-in: the grey of the square comes from a counter that all instances share,
// advanced in prepare without a lock. The first instance prepared draws one grey, later ones
// others, so instances prepared on two threads at once do not draw what a single one draws.
#include "sound_module.h"

namespace {

int instances_prepared = 0;   // shared by every instance, unguarded

class shared_state_prepare : public qel_test_sound_module {
public:
    bool prepare() override
    {
        grey_ = 0.2f + 0.1f * float(++instances_prepared % 8);
        return true;
    }

protected:
    float shade() const override { return grey_; }

private:
    float grey_ = 0.2f;
};

} // namespace

QEL_TEST_PLUGIN_ENTRY_POINTS(shared_state_prepare)
