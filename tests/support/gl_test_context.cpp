#include "gl_test_context.h"

namespace {
constexpr int context_size = 64;
}

qel_headless_gl* shared_gl_context(std::string* error)
{
    static qel_headless_gl context;
    static bool tried = false;
    static bool made = false;
    static std::string why;
    if (!tried) {
        tried = true;
        made = context.create(context_size, context_size, why);
    }
    if (error != nullptr)
        *error = why;
    return made ? &context : nullptr;
}
