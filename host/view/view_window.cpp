#include "view/view_window.h"

#include "command_failure.h"

#include <GLFW/glfw3.h>

#include <cstdlib>
#include <optional>

namespace {

constexpr char no_display_advice[] =
    " (qel-host view needs a desktop session; without one, run it under xvfb-run or use qel-host render)";

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::string display_names()
{
    const auto shown = [](const std::string& value) { return value.empty() ? std::string("unset") : value; };
    return "DISPLAY=" + shown(environment("DISPLAY")) + ", WAYLAND_DISPLAY=" + shown(environment("WAYLAND_DISPLAY"));
}

std::string glfw_error()
{
    const char* description = nullptr;
    glfwGetError(&description);
    return description == nullptr ? std::string("no reason given") : std::string(description);
}

} // namespace

// Arrows repeat while held; the switches act once a press.
std::optional<qel_view_key> qel_view_key_of(int key, int action)
{
    if (action == GLFW_REPEAT) {
        switch (key) {
        case GLFW_KEY_UP: return qel_view_key::faster;
        case GLFW_KEY_DOWN: return qel_view_key::slower;
        case GLFW_KEY_RIGHT: return qel_view_key::trans_ahead;
        case GLFW_KEY_LEFT: return qel_view_key::trans_back;
        default: return std::nullopt;
        }
    }
    if (action != GLFW_PRESS)
        return std::nullopt;
    switch (key) {
    case GLFW_KEY_UP: return qel_view_key::faster;
    case GLFW_KEY_DOWN: return qel_view_key::slower;
    case GLFW_KEY_RIGHT: return qel_view_key::trans_ahead;
    case GLFW_KEY_LEFT: return qel_view_key::trans_back;
    case GLFW_KEY_SPACE: return qel_view_key::pause;
    case GLFW_KEY_1: case GLFW_KEY_KP_1: return qel_view_key::toggle_tex0;
    case GLFW_KEY_2: case GLFW_KEY_KP_2: return qel_view_key::toggle_tex1;
    case GLFW_KEY_C: return qel_view_key::toggle_child;
    case GLFW_KEY_R: return qel_view_key::reset;
    case GLFW_KEY_ESCAPE: return qel_view_key::quit;
    default: return std::nullopt;
    }
}

qel_view_window::~qel_view_window()
{
    if (window_ != nullptr)
        glfwDestroyWindow(window_);
    if (glfw_started_)
        glfwTerminate();
}

void qel_view_window::open(int width, int height, const std::string& title)
{
    if (environment("DISPLAY").empty() && environment("WAYLAND_DISPLAY").empty())
        fail_runtime(std::string("no display to open a window on: neither DISPLAY nor WAYLAND_DISPLAY is set")
                     + no_display_advice);
    if (glfwInit() != GLFW_TRUE)
        fail_runtime("cannot reach the display (" + display_names() + "): " + glfw_error() + no_display_advice);
    glfw_started_ = true;

    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_ANY_PROFILE);
    glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_TRUE);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    window_ = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
    if (window_ == nullptr)
        fail_runtime("the display (" + display_names() + ") gives no window with an OpenGL compatibility context: "
                     + glfw_error());
    glfwSetWindowUserPointer(window_, this);
    glfwSetKeyCallback(window_, on_key);
    glfwMakeContextCurrent(window_);
    glfwSwapInterval(1);
}

void qel_view_window::on_key(GLFWwindow* window, int key, int, int action, int)
{
    auto* self = static_cast<qel_view_window*>(glfwGetWindowUserPointer(window));
    if (const auto pressed = qel_view_key_of(key, action))
        self->pressed_.push_back(*pressed);
}

std::vector<qel_view_key> qel_view_window::poll_keys()
{
    glfwPollEvents();
    std::vector<qel_view_key> keys;
    keys.swap(pressed_);
    if (glfwWindowShouldClose(window_))
        keys.push_back(qel_view_key::quit);
    return keys;
}

void qel_view_window::wait(double seconds)
{
    glfwWaitEventsTimeout(seconds);
}

int qel_view_window::framebuffer_width() const
{
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window_, &width, &height);
    return width;
}

int qel_view_window::framebuffer_height() const
{
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window_, &width, &height);
    return height;
}

void qel_view_window::set_title(const std::string& title)
{
    glfwSetWindowTitle(window_, title.c_str());
}

void qel_view_window::swap_buffers()
{
    glfwSwapBuffers(window_);
}
