// SPDX-License-Identifier: MIT
// One headless GL context for a whole test binary, made on first use. A test that needs GL
// calls require_gl(); if no context can be made the test fails with the reason (it never
// skips silently).
#pragma once

#include "gl/headless_framebuffer.h"

#include <gtest/gtest.h>

qel_headless_framebuffer* shared_gl_context(std::string* error = nullptr);

#define REQUIRE_GL()                                                                      \
    do {                                                                                  \
        std::string gl_error_;                                                            \
        ASSERT_NE(shared_gl_context(&gl_error_), nullptr) << "no headless GL context: " << gl_error_; \
    } while (0)
