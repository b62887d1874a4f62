// SPDX-License-Identifier: MIT
// A frei0r plug-in opened as a frei0r host opens it, with its entry points, and the small
// things the bridge tests do with it: frames drawn by one instance, standard error captured.
#pragma once

extern "C" {
#include <frei0r.h>
}

#include <cstdint>
#include <string>
#include <vector>

class frei0r_library {
public:
    // Opens the file (RTLD_NOW | RTLD_LOCAL); error() says why when it cannot.
    explicit frei0r_library(const std::string& path);
    frei0r_library(const frei0r_library&) = delete;
    frei0r_library& operator=(const frei0r_library&) = delete;

    bool loaded() const { return construct != nullptr; }
    const std::string& error() const { return error_; }

    int (*init)() = nullptr;
    void (*deinit)() = nullptr;
    void (*get_plugin_info)(f0r_plugin_info_t*) = nullptr;
    void (*get_param_info)(f0r_param_info_t*, int) = nullptr;
    f0r_instance_t (*construct)(unsigned, unsigned) = nullptr;
    void (*destruct)(f0r_instance_t) = nullptr;
    void (*set_param_value)(f0r_instance_t, f0r_param_t, int) = nullptr;
    void (*get_param_value)(f0r_instance_t, f0r_param_t, int) = nullptr;
    void (*update)(f0r_instance_t, double, const std::uint32_t*, std::uint32_t*) = nullptr;

    // Index of the parameter of that name, or -1.
    int param_index(const std::string& name) const;
    void set_double(f0r_instance_t instance, const std::string& name, double value) const;
    void set_string(f0r_instance_t instance, const std::string& name, const std::string& value) const;

private:
    std::string error_;
};

using frei0r_frame = std::vector<std::uint32_t>;

// One frame of `instance` at `time`, from a fresh buffer filled with a pattern first, so
// that a frame that is not written is seen.
frei0r_frame frei0r_draw(const frei0r_library& library, f0r_instance_t instance, unsigned width, unsigned height,
                         double time, const frei0r_frame* input = nullptr);

// Share of pixels that are not black, and the number of distinct colours: a frame showing the
// tube is mostly lit and many-coloured.
double lit_share(const frei0r_frame& frame);
std::size_t colour_count(const frei0r_frame& frame);

// Standard error of this process, while the object lives, into a file; text() reads it.
class captured_stderr {
public:
    captured_stderr();
    ~captured_stderr();
    captured_stderr(const captured_stderr&) = delete;
    captured_stderr& operator=(const captured_stderr&) = delete;
    // What was written so far.
    std::string text() const;

private:
    std::string path_;
    int saved_ = -1;
};
