// SPDX-License-Identifier: MIT
// What a check is given, and how it speaks, inside the child process that runs it.
//
// A check reports through its context: step() names what it is about to do (so that a crash or
// a hang is reported with the step it happened in), detail() adds a line, warn() records a
// warning, and fail() ends the check with a failure. A check that returns without fail() passes,
// or warns when it recorded a warning; its message is the one given to pass()/warn() or the
// first warning.
//
// pass(), fail() and done() are a check's last word: the verdict is sent then, and the step
// becomes "destroy", so that a fault while the check's module, textures and context go away
// is blamed on that and not on the last thing the check did. After the check, its process
// names "unload" (the plug-in closed) and "exit" as steps of their own.
//
// Thread: the check's, in the child process; one context a check.
// Owns: nothing but its settings; the report pipe's end stays the caller's.
// Throws: fail() throws qel_check_failed, which the child's wrapper reports.
// Order: step(), detail(), warn() while the check runs; pass(), fail() or done() as its last
//   word; finish_passed() or finish_failed() by the wrapper after it returns.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

struct qel_check_settings {
    std::string plugin_path;
    int strictness = 5;
    int frame_size = 64;            // width and height of the frame checks' picture
    int timing_size = 256;          // of the frame-time check's picture
    double max_frame_ms = 0.0;      // 0: no budget
    std::uint64_t seed = 1;         // of the inputs frames.random_inputs drives (--seed)
};

// Thrown by fail(); the child reports it as the check's failure.
class qel_check_failed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class qel_check_context {
public:
    // Records go to `report_fd`, each behind `token` (see check_records.h).
    qel_check_context(const qel_check_settings& settings, std::int32_t module_index, int report_fd,
                      std::string token);

    const qel_check_settings& settings() const { return settings_; }
    const std::string& plugin_path() const { return settings_.plugin_path; }
    std::int32_t module_index() const { return module_index_; }
    int strictness() const { return settings_.strictness; }
    // A count that grows with the strictness: `at1` at 1, `at5` at 5, `at10` at 10, in between
    // by straight lines.
    long scaled(long at1, long at5, long at10) const;

    void step(const std::string& what);
    void detail(const std::string& line);
    void warn(const std::string& why);
    // The message of a passing check (figures, what was covered); the check's last word.
    void pass(const std::string& message);
    // The verdict as it stands (a warning recorded, or a pass), for a check that ends on warn().
    void done();
    [[noreturn]] void fail(const std::string& why);
    // " during: STEP", of the step last named; empty before the first.
    std::string during() const;

    // Written by the child's wrapper when the check has returned; nothing when the check has
    // already given its verdict.
    void finish_passed();
    void finish_failed(const std::string& why);

private:
    void send(char kind, const std::string& text);
    void conclude(char kind, const std::string& message, bool before_tear_down);

    qel_check_settings settings_;
    std::int32_t module_index_;
    int fd_;
    std::string token_;
    bool warned_ = false;
    bool concluded_ = false;
    std::string message_;
    std::string step_;
};
