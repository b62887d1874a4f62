// SPDX-License-Identifier: MIT
// Hostile test plug-in: prepare fills 20 GiB of memory, 64 MiB at a time, as a runaway cache
// would. Only run under a memory limit far below that (qel-host check --memory-limit).
#include "sound_module.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

class allocate_in_prepare : public qel_test_sound_module {
public:
    bool prepare() override
    {
        constexpr std::size_t chunk = std::size_t(64) << 20;
        for (std::size_t total = 0; total < (std::size_t(20) << 30); total += chunk) {
            chunks_.push_back(std::make_unique<char[]>(chunk));
            std::memset(chunks_.back().get(), 1, chunk);
        }
        return true;
    }

private:
    std::vector<std::unique_ptr<char[]>> chunks_;
};

} // namespace

QEL_TEST_PLUGIN_ENTRY_POINTS(allocate_in_prepare)
