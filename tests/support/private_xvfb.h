// SPDX-License-Identifier: MIT
// One private Xvfb server for a test program, started on first use with -displayfd (so that
// test programs running in parallel never fight over a display number) and stopped when the
// program ends. Without Xvfb (Debian package xvfb), display() is empty and why() says so.
#pragma once

#include <string>

class private_xvfb {
public:
    static private_xvfb& get();
    ~private_xvfb();

    private_xvfb(const private_xvfb&) = delete;
    private_xvfb& operator=(const private_xvfb&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& display() const { return display_; }
    const std::string& why() const { return why_; }

private:
    private_xvfb();

    int pid_ = -1;
    std::string log_;
    std::string display_;
    std::string why_;
};
