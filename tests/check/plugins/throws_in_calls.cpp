// SPDX-License-Identifier: MIT
// Faulty test plug-in: two module classes, each a sound square whose one call throws a
// std::runtime_error, as a module whose asset is missing might: class 0 in prepare, class 1
// in begin_render. The validator names the call and the exception's type.
#include "sound_module.h"

#include <stdexcept>

namespace {

class throws_in_prepare : public qel_test_sound_module {
public:
    bool prepare() override { throw std::runtime_error("asset not found"); }
};

class throws_in_begin_render : public qel_test_sound_module {
public:
    bool begin_render() override { throw std::runtime_error("pass list empty"); }
};

} // namespace

std::int32_t get_num_modules() { return 2; }

qel_module* create_new_module(std::int32_t index)
{
    if (index == 0)
        return new throws_in_prepare();
    if (index == 1)
        return new throws_in_begin_render();
    return nullptr;
}

void destroy_module(qel_module* module, std::int32_t index)
{
    if (module != nullptr && (index == 0 || index == 1))
        delete module;
}
