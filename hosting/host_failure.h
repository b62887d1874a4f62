// The names the read-back files (gl/pixel_readback.cpp, gl/reader_thread.cpp) still use for
// qel_failure while they are being rewritten; nothing else includes this header. It goes when
// they throw qel_failure themselves.
//
// Throws: qel_host_failure and fail_runtime throw qel_failure (gl).
#pragma once

#include "qel_failure.h"

inline constexpr int qel_exit_failure = 1;

// Always a GL failure here: the read-back files throw nothing else.
class qel_host_failure : public qel_failure {
public:
    qel_host_failure(int, const std::string& message) : qel_failure(qel_failure_kind::gl, message) {}
};

namespace {

[[noreturn]] inline void fail_runtime(const std::string& message)
{
    qel_fail(qel_failure_kind::gl, message);
}

} // namespace
