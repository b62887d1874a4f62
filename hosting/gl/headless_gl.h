// A headless OpenGL compatibility context on EGL, rendering into a framebuffer object.
//
// Prefers a GPU device where the machine has one and falls back to Mesa's surfaceless
// platform (llvmpipe). No display server is needed. The context is current on the creating
// thread after create() succeeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class qel_headless_gl {
public:
    qel_headless_gl() = default;
    ~qel_headless_gl();
    qel_headless_gl(const qel_headless_gl&) = delete;
    qel_headless_gl& operator=(const qel_headless_gl&) = delete;

    // Creates the context and an RGBA8 + depth framebuffer of the given size, binds it and
    // sets the viewport. On failure returns false and says why in `error`.
    bool create(int width, int height, std::string& error);
    // Makes the context current again (for example on another thread).
    bool make_current();

    int width() const { return width_; }
    int height() const { return height_; }
    // The GL_RENDERER string, and the EGL device or platform the context came from.
    std::string renderer() const;
    const std::string& origin() const { return origin_; }

    // Bottom-up RGBA rows as GL gives them (glFinish first).
    void read_pixels(std::vector<std::uint8_t>& rgba) const;

private:
    void destroy();

    void* display_ = nullptr;
    void* context_ = nullptr;
    std::uint32_t framebuffer_ = 0;
    std::uint32_t colour_buffer_ = 0;
    std::uint32_t depth_buffer_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::string origin_;
};
