// SPDX-License-Identifier: MIT
// preparation: prepare, once, with the GL context current, as the host calls it before the
// first frame.
#include "check/tests/check_catalogue.h"
#include "check/tests/module_driver.h"

#include <GL/gl.h>

#include <chrono>
#include <cstdio>

namespace {

void check_prepare(qel_check_context& context)
{
    auto m = qel_prepare_module(context, context.settings().frame_size, /*prepare=*/false);
    const auto began = std::chrono::steady_clock::now();
    qel_check_prepare(context, *m.session, "prepare");
    glFinish();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    char text[96];
    std::snprintf(text, sizeof text, "returned true in %.2f ms, no GL error, matrix stacks as they were", ms);
    context.pass(text);
}

} // namespace

std::vector<qel_check_test> qel_preparation_checks()
{
    return {
        {"preparation.prepare",
         "prepare with GL current returns true, leaves no GL error and the stacks as deep; its time is reported", 1,
         true, check_prepare},
    };
}
