#include "gl/headless_gl.h"

#include "gl/extension_list.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

namespace {

constexpr int max_devices = 16;

// A device display on a GPU (one that is not the software rasteriser), or none.
EGLDisplay gpu_display(std::string& origin)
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
        if (qel_has_extension(extensions, "EGL_MESA_device_software"))
            continue;
        EGLDisplay display = get_platform_display(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
        if (display != EGL_NO_DISPLAY) {
            origin = "EGL device " + std::to_string(i);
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

std::string egl_error(const char* what)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", unsigned(eglGetError()));
    return std::string(what) + " failed (EGL error " + code + ")";
}

} // namespace

qel_headless_gl::~qel_headless_gl()
{
    if (creator_.joinable())
        creator_.join();
    destroy();
}

void qel_headless_gl::begin_create(int width, int height)
{
    creator_ = std::thread([this, width, height] {
        created_ = create(width, height, create_error_);
        // Current nowhere until finish_create(): a context is current on one thread at a time.
        release();
    });
}

bool qel_headless_gl::finish_create(std::string& error)
{
    if (creator_.joinable())
        creator_.join();
    if (!created_) {
        error = create_error_.empty() ? "the context was not made" : create_error_;
        return false;
    }
    if (!make_current()) {
        error = egl_error("eglMakeCurrent on the rendering thread");
        return false;
    }
    return true;
}

void qel_headless_gl::destroy()
{
    if (display_ == nullptr)
        return;
    auto display = static_cast<EGLDisplay>(display_);
    if (context_ != nullptr && eglGetCurrentContext() == static_cast<EGLContext>(context_)) {
        if (framebuffer_ != 0) {
            glDeleteFramebuffers(1, &framebuffer_);
            glDeleteRenderbuffers(1, &colour_buffer_);
            glDeleteRenderbuffers(1, &depth_buffer_);
        }
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (context_ != nullptr)
        eglDestroyContext(display, static_cast<EGLContext>(context_));
    // The display is left initialised: EGL displays are shared process-wide and another
    // context in this process may still use it.
    display_ = nullptr;
    context_ = nullptr;
    config_ = nullptr;
    framebuffer_ = colour_buffer_ = depth_buffer_ = 0;
}

bool qel_headless_gl::create(int width, int height, std::string& error)
{
    destroy();
    EGLDisplay display = gpu_display(origin_);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        display = surfaceless_display();
        origin_ = "Mesa surfaceless platform";
        if (display == EGL_NO_DISPLAY) {
            error = "no EGL display: neither a GPU device nor Mesa's surfaceless platform is available";
            return false;
        }
        if (!eglInitialize(display, &major, &minor)) {
            error = egl_error("eglInitialize on the surfaceless platform");
            return false;
        }
    }
    display_ = display;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = egl_error("eglBindAPI(EGL_OPENGL_API)");
        return false;
    }
    // Rendering goes to a framebuffer object; the config only has to admit desktop OpenGL.
    const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(display, config_attributes, &config, 1, &configs) || configs < 1) {
        error = egl_error("eglChooseConfig for desktop OpenGL");
        return false;
    }
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, compatibility_context);
    if (context == EGL_NO_CONTEXT) {
        error = egl_error("eglCreateContext (compatibility profile)");
        return false;
    }
    context_ = context;
    config_ = config;
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        error = egl_error("eglMakeCurrent without a surface");
        return false;
    }

    // Told apart from an incomplete framebuffer, so that the message says what would work.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    if (width < 1 || height < 1 || width > largest || height > largest) {
        error = "a framebuffer of " + std::to_string(width) + "x" + std::to_string(height)
                + " cannot be made; this GL draws 1 to " + std::to_string(largest) + " pixels on a side";
        return false;
    }
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glGenRenderbuffers(1, &colour_buffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, colour_buffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_buffer_);
    glGenRenderbuffers(1, &depth_buffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_buffer_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_buffer_);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%04x", unsigned(status));
        error = std::string("framebuffer of ") + std::to_string(width) + "x" + std::to_string(height)
                + " is incomplete (status " + code + ")";
        return false;
    }
    glViewport(0, 0, width, height);
    width_ = width;
    height_ = height;
    return true;
}

bool qel_headless_gl::create_sharing(const qel_headless_gl& with, std::string& error)
{
    destroy();
    if (with.display_ == nullptr || with.context_ == nullptr) {
        error = "no context to share objects with";
        return false;
    }
    auto display = static_cast<EGLDisplay>(with.display_);
    // EGL's current API is per thread: the context is made on the thread that runs this.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error = egl_error("eglBindAPI(EGL_OPENGL_API)");
        return false;
    }
    EGLContext context = eglCreateContext(display, static_cast<EGLConfig>(with.config_),
                                          static_cast<EGLContext>(with.context_), compatibility_context);
    if (context == EGL_NO_CONTEXT) {
        error = egl_error("eglCreateContext (sharing objects)");
        return false;
    }
    display_ = display;
    context_ = context;
    config_ = with.config_;
    origin_ = with.origin_;
    return true;
}

void qel_headless_gl::release()
{
    if (display_ != nullptr)
        eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool qel_headless_gl::make_current()
{
    if (display_ == nullptr || context_ == nullptr)
        return false;
    // The client API is chosen per thread; a thread new to EGL starts with OpenGL ES.
    if (!eglBindAPI(EGL_OPENGL_API))
        return false;
    return eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                          static_cast<EGLContext>(context_));
}

std::string qel_headless_gl::renderer() const
{
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return text != nullptr ? text : "unknown";
}

void qel_headless_gl::read_pixels(std::vector<std::uint8_t>& rgba) const
{
    rgba.resize(std::size_t(width_) * std::size_t(height_) * 4);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}
