// SPDX-License-Identifier: MIT
// Hostile test plug-in: prepare writes twenty lines to standard output, with the escape codes
// of a coloured terminal, as a plug-in left with its debugging output would.
#include "sound_module.h"

#include <cstdio>

namespace {

class prints_to_stdout : public qel_test_sound_module {
public:
    bool prepare() override
    {
        for (int line = 1; line <= 20; ++line)
            std::printf("\x1b[31mprepare says hello, line %d\x1b[0m\n", line);
        return true;
    }
};

} // namespace

QEL_TEST_PLUGIN_ENTRY_POINTS(prints_to_stdout)
