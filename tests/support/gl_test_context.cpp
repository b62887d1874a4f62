// SPDX-License-Identifier: MIT
#include "gl_test_context.h"

#include "qel_failure.h"

#include <memory>

namespace {
constexpr int context_size = 64;
}

qel_headless_framebuffer* shared_gl_context(std::string* error)
{
    static std::unique_ptr<qel_headless_framebuffer> context;
    static bool tried = false;
    static std::string why;
    // The flag is set before the attempt, so a failure is remembered: later calls return null with
    // the same reason instead of trying again. After a success the reason is empty.
    if (!tried) {
        tried = true;
        try {
            context = std::make_unique<qel_headless_framebuffer>(context_size, context_size);
        } catch (const qel_failure& failure) {
            why = failure.what();
        }
    }
    if (error != nullptr)
        *error = why;
    return context.get();
}
