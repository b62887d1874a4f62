// SPDX-License-Identifier: MIT
// A headless OpenGL compatibility context on EGL, with no framebuffer of its own: for a front
// end that draws into framebuffers it makes (qel_frame_targets), and for a second context that
// shares the first one's objects. qel_headless_framebuffer adds a framebuffer of a given size.
//
// Prefers a GPU device where the machine has one and falls back to Mesa's surfaceless
// platform (llvmpipe). No display server is needed.
//
// Thread: current on one thread at a time: the creating thread after create(), the calling
//   thread after finish_create() or make_current(); nothing else may touch the object while
//   begin_create()'s thread runs.
// Owns: the EGL context (the display stays initialised: it is shared process-wide).
// Throws: qel_failure (gl) from create(), finish_create(), create_sharing() and make_current().
// Order: destroy after everything made in the context, with nothing of it current elsewhere.
#pragma once

#include <exception>
#include <string>
#include <thread>

class qel_headless_gl {
public:
    qel_headless_gl() = default;
    ~qel_headless_gl();
    qel_headless_gl(const qel_headless_gl&) = delete;
    qel_headless_gl& operator=(const qel_headless_gl&) = delete;

    // Creates the context and makes it current on the calling thread.
    void create();
    // create() on a thread of its own, so that the driver's start-up (tens of milliseconds
    // on a software rasteriser) overlaps what the calling thread does meanwhile.
    // finish_create() waits for it, makes the context current on the calling thread and
    // throws what create() would have.
    void begin_create();
    void finish_create();
    // Makes a context sharing `with`'s objects (textures, renderbuffers, sync objects), for
    // another thread to read or upload with. It is current nowhere until that thread calls
    // make_current(), and release() before it ends.
    void create_sharing(const qel_headless_gl& with);
    // Makes the context current on the calling thread.
    void make_current();
    // Makes no context current on the calling thread.
    void release();
    // Whether this context is the one current on the calling thread.
    bool is_current() const;

    // The GL_RENDERER string (the context current), and the EGL device or platform the
    // context came from.
    std::string renderer() const;
    const std::string& origin() const { return origin_; }

private:
    void destroy();

    std::thread creator_;
    std::exception_ptr create_failure_;
    void* display_ = nullptr;
    void* context_ = nullptr;
    void* config_ = nullptr;
    std::string origin_;
};
