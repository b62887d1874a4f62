// How qel-host reports a failure: one message for standard error and the exit code to end with.
//
// Every layer of the host throws qel_host_failure; the command's main catches it, prints
// "qel-host: <message>" and returns the code. Usage mistakes (options, numbers, limits) are
// told apart from failures met while doing the work, so that scripts can tell the two apart.
#pragma once

#include <stdexcept>
#include <string>

inline constexpr int qel_exit_ok = 0;
inline constexpr int qel_exit_failure = 1;   // the plug-in, a file, GL or an encoder failed
inline constexpr int qel_exit_usage = 2;     // the command line is wrong

class qel_host_failure : public std::runtime_error {
public:
    qel_host_failure(int exit_code, const std::string& message)
        : std::runtime_error(message), exit_code_(exit_code) {}

    int exit_code() const { return exit_code_; }

private:
    int exit_code_;
};

[[noreturn]] inline void fail_usage(const std::string& message)
{
    throw qel_host_failure(qel_exit_usage, message);
}

[[noreturn]] inline void fail_runtime(const std::string& message)
{
    throw qel_host_failure(qel_exit_failure, message);
}
