// SPDX-License-Identifier: MIT
#include "gl/headless_gl.h"

#include "gl/display_owners.h"
#include "gl/extension_list.h"
#include "qel_failure.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr int max_devices = 16;

// A device display on a GPU (one that is not the software rasteriser) that can draw in this
// process, or none; `software` asks for Mesa's software device instead.
EGLDisplay device_display(std::string& origin, bool software)
{
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!qel_has_extension(client, "EGL_EXT_device_enumeration") || !qel_has_extension(client, "EGL_EXT_platform_device"))
        return EGL_NO_DISPLAY;
    auto query_devices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    auto query_device_string = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (query_devices == nullptr || query_device_string == nullptr || get_platform_display == nullptr)
        return EGL_NO_DISPLAY;
    EGLDeviceEXT devices[max_devices];
    EGLint count = 0;
    if (!query_devices(max_devices, devices, &count))
        return EGL_NO_DISPLAY;
    for (EGLint i = 0; i < count; ++i) {
        const char* extensions = query_device_string(devices[i], EGL_EXTENSIONS);
        // Mesa's software device advertises EGL_MESA_device_software.
        if (qel_has_extension(extensions, "EGL_MESA_device_software") != software)
            continue;
        EGLDisplay display = get_platform_display(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
        if (display != EGL_NO_DISPLAY && qel_display_usable_here(display)) {
            origin = software ? "Mesa software device" : "EGL device " + std::to_string(i);
            return display;
        }
    }
    return EGL_NO_DISPLAY;
}

EGLDisplay surfaceless_display()
{
    auto get_platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_platform_display == nullptr)
        return EGL_NO_DISPLAY;
    return get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

const EGLint compatibility_context[] = {
    EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};

std::string egl_error(const std::string& what)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", unsigned(eglGetError()));
    return what + " failed (EGL error " + code + ")";
}

[[noreturn]] void fail_gl(const std::string& message)
{
    qel_fail(qel_failure_kind::gl, message);
}

} // namespace

qel_headless_gl::~qel_headless_gl()
{
    if (creator_.joinable())
        creator_.join();
    destroy();
}

void qel_headless_gl::begin_create()
{
    creator_ = std::thread([this] {
        try {
            create();
        } catch (...) {
            create_failure_ = std::current_exception();
        }
        // Current nowhere until finish_create(): a context is current on one thread at a time.
        release();
    });
}

void qel_headless_gl::finish_create()
{
    if (creator_.joinable())
        creator_.join();
    if (create_failure_)
        std::rethrow_exception(std::exchange(create_failure_, nullptr));
    make_current();
}

void qel_headless_gl::destroy()
{
    if (display_ == nullptr)
        return;
    auto display = static_cast<EGLDisplay>(display_);
    if (context_ != nullptr && eglGetCurrentContext() == static_cast<EGLContext>(context_))
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_ != nullptr)
        eglDestroyContext(display, static_cast<EGLContext>(context_));
    // The display is left initialised: EGL displays are shared process-wide and another
    // context in this process may still use it.
    display_ = nullptr;
    context_ = nullptr;
    config_ = nullptr;
}

void qel_headless_gl::create()
{
    destroy();
    EGLDisplay display = device_display(origin_, false);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        display = surfaceless_display();
        origin_ = "Mesa surfaceless platform";
        // In a process forked after the surfaceless display rendered, the display is the
        // parent's, its rasteriser's threads gone; Mesa's software device is a display of its
        // own, new here.
        if (display != EGL_NO_DISPLAY && !qel_display_usable_here(display)) {
            display = device_display(origin_, true);
            if (display == EGL_NO_DISPLAY)
                fail_gl("no EGL display that can draw in this process: it was forked from one that had "
                        "rendered, and the displays it inherited have their driver's threads in that one");
        }
        if (display == EGL_NO_DISPLAY)
            fail_gl("no EGL display: neither a GPU device nor Mesa's surfaceless platform is available");
        if (!eglInitialize(display, &major, &minor))
            fail_gl(egl_error("eglInitialize on the " + origin_));
    }
    qel_note_display_initialised(display);
    display_ = display;
    if (!eglBindAPI(EGL_OPENGL_API))
        fail_gl(egl_error("eglBindAPI(EGL_OPENGL_API)"));
    // Rendering goes to framebuffer objects; the config only has to admit desktop OpenGL.
    const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(display, config_attributes, &config, 1, &configs) || configs < 1)
        fail_gl(egl_error("eglChooseConfig for desktop OpenGL"));
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, compatibility_context);
    if (context == EGL_NO_CONTEXT)
        fail_gl(egl_error("eglCreateContext (compatibility profile)"));
    context_ = context;
    config_ = config;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        fail_gl(egl_error("eglMakeCurrent without a surface"));
}

void qel_headless_gl::create_sharing(const qel_headless_gl& with)
{
    destroy();
    if (with.display_ == nullptr || with.context_ == nullptr)
        fail_gl("no context to share objects with");
    auto display = static_cast<EGLDisplay>(with.display_);
    // EGL's current API is per thread: the context is made on the thread that runs this.
    if (!eglBindAPI(EGL_OPENGL_API))
        fail_gl(egl_error("eglBindAPI(EGL_OPENGL_API)"));
    EGLContext context = eglCreateContext(display, static_cast<EGLConfig>(with.config_),
                                          static_cast<EGLContext>(with.context_), compatibility_context);
    if (context == EGL_NO_CONTEXT)
        fail_gl(egl_error("eglCreateContext (sharing objects)"));
    display_ = display;
    context_ = context;
    config_ = with.config_;
    origin_ = with.origin_;
}

void qel_headless_gl::release()
{
    if (display_ != nullptr)
        eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void qel_headless_gl::make_current()
{
    if (display_ == nullptr || context_ == nullptr)
        fail_gl("there is no context to make current");
    // The client API is chosen per thread; a thread new to EGL starts with OpenGL ES.
    if (!eglBindAPI(EGL_OPENGL_API))
        fail_gl(egl_error("eglBindAPI(EGL_OPENGL_API)"));
    if (!eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                        static_cast<EGLContext>(context_)))
        fail_gl(egl_error("eglMakeCurrent"));
}

bool qel_headless_gl::is_current() const
{
    return context_ != nullptr && eglGetCurrentContext() == static_cast<EGLContext>(context_);
}

std::string qel_headless_gl::renderer() const
{
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return text != nullptr ? text : "unknown";
}
