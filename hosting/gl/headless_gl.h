// A headless OpenGL compatibility context on EGL, rendering into a framebuffer object.
//
// Prefers a GPU device where the machine has one and falls back to Mesa's surfaceless
// platform (llvmpipe). No display server is needed. The context is current on the creating
// thread after create() succeeds.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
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
    // create() on a thread of its own, so that the driver's start-up (tens of milliseconds
    // on a software rasteriser) overlaps what the calling thread does meanwhile.
    // finish_create() waits for it, makes the context current on the calling thread and says
    // what create() would have. Nothing else may touch this object in between.
    void begin_create(int width, int height);
    bool finish_create(std::string& error);
    // Makes a context sharing `with`'s objects (textures, renderbuffers, sync objects), for
    // another thread to read or upload with. It has no framebuffer and is current nowhere
    // until that thread calls make_current(), and release() before it ends.
    bool create_sharing(const qel_headless_gl& with, std::string& error);
    // Makes the context current again (for example on another thread).
    bool make_current();
    // Makes no context current on the calling thread.
    void release();

    int width() const { return width_; }
    int height() const { return height_; }
    // The GL_RENDERER string, and the EGL device or platform the context came from.
    std::string renderer() const;
    const std::string& origin() const { return origin_; }

    // Bottom-up RGBA rows as GL gives them (glFinish first).
    void read_pixels(std::vector<std::uint8_t>& rgba) const;

private:
    void destroy();

    std::thread creator_;
    bool created_ = false;
    std::string create_error_;
    void* display_ = nullptr;
    void* context_ = nullptr;
    void* config_ = nullptr;
    std::uint32_t framebuffer_ = 0;
    std::uint32_t colour_buffer_ = 0;
    std::uint32_t depth_buffer_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::string origin_;
};
