// SPDX-License-Identifier: MIT
// How the hosting library reports a failure: one type, a message for the user and a kind that
// says whose fault it is, so that each front end decides what to do with it (a command line chooses
// its exit code from the kind; a bridge prints the message on one line).
//
// Thread: a plain value; thrown on the thread that failed (a worker hands it on as an
//   std::exception_ptr).
// Throws: everything in hosting/ that fails throws qel_failure and nothing else of its own
//   (std::bad_alloc and the like pass through).
#pragma once

#include <stdexcept>
#include <string>

enum class qel_failure_kind {
    bad_request,   // the caller asked for something the plug-in or the library cannot give
                   // (a module class it does not offer, an input it does not have)
    plugin,        // the plug-in cannot be loaded or used, or a module misbehaved
    gl,            // no GL context, or GL refused what was asked of it
    file,          // a file cannot be read or written
};

class qel_failure : public std::runtime_error {
public:
    qel_failure(qel_failure_kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}

    qel_failure_kind kind() const { return kind_; }

private:
    qel_failure_kind kind_;
};

[[noreturn]] inline void qel_fail(qel_failure_kind kind, const std::string& message)
{
    throw qel_failure(kind, message);
}
