// SPDX-License-Identifier: MIT
#include "view/view_window.h"

#include "command_failure.h"

#include <GLFW/glfw3.h>

#include <cstdlib>
#include <optional>
#include <vector>

namespace {

constexpr char no_display_advice[] =
    " (qel-host view needs a desktop session; without one, run it under xvfb-run or use qel-host render)";

// An unset variable and an empty one both come back as an empty string, so open() treats them
// alike. The null test is needed because a std::string cannot be made from a null pointer.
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

// GLFW clears its stored error as it hands it over, so this is called once, straight after the
// call that failed. The text belongs to GLFW and is copied before a later error can replace it.
std::string glfw_error()
{
    const char* description = nullptr;
    glfwGetError(&description);
    return description == nullptr ? std::string("no reason given") : std::string(description);
}

// The display's monitors, the primary first.
std::vector<GLFWmonitor*> display_monitors()
{
    // The array belongs to GLFW and can change when a monitor is plugged in or removed, so its
    // pointers are copied and the list is fetched anew for each use. With no monitor the list is
    // null and the result empty.
    int count = 0;
    GLFWmonitor** list = glfwGetMonitors(&count);
    return list == nullptr ? std::vector<GLFWmonitor*>() : std::vector<GLFWmonitor*>(list, list + count);
}

// Monitor `number` (from 1), refused when the display has no such monitor.
GLFWmonitor* numbered_monitor(int number)
{
    const std::vector<GLFWmonitor*> monitors = display_monitors();
    const int count = int(monitors.size());
    if (number >= 1 && number <= count)
        return monitors[std::size_t(number - 1)];
    const std::string has = count == 0   ? "no monitor"
                            : count == 1 ? "1 monitor, so --monitor is 1"
                                         : std::to_string(count) + " monitors, 1 to " + std::to_string(count);
    // Must not return, since no monitor is left to hand back.
    fail_usage("--monitor " + std::to_string(number) + ": the display (" + display_names() + ") has " + has);
}

struct monitor_area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

monitor_area area_of(GLFWmonitor* monitor)
{
    // Without a video mode the width and height stay 0, which open() tests before it makes a
    // fullscreen window.
    monitor_area area;
    glfwGetMonitorPos(monitor, &area.x, &area.y);
    if (const GLFWvidmode* mode = glfwGetVideoMode(monitor)) {
        area.width = mode->width;
        area.height = mode->height;
    }
    return area;
}

} // namespace

// Arrows repeat while held; the switches act once a press.
std::optional<qel_view_key> qel_view_key_of(int key, int action)
{
    // Each repeat event is settled inside this block. Holding the space bar thus pauses once
    // instead of flickering between paused and running.
    if (action == GLFW_REPEAT) {
        switch (key) {
        case GLFW_KEY_UP: return qel_view_key::faster;
        case GLFW_KEY_DOWN: return qel_view_key::slower;
        case GLFW_KEY_RIGHT: return qel_view_key::trans_ahead;
        case GLFW_KEY_LEFT: return qel_view_key::trans_back;
        default: return std::nullopt;
        }
    }
    // Key releases end here.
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
    case GLFW_KEY_F: case GLFW_KEY_F11: return qel_view_key::toggle_fullscreen;
    case GLFW_KEY_S: case GLFW_KEY_F12: return qel_view_key::screenshot;
    default: return std::nullopt;
    }
}

qel_view_window::~qel_view_window()
{
    // The window goes before GLFW itself is shut down. Both tests matter because open() can fail
    // at several points: before GLFW has started, or after it has but with no window made.
    if (window_ != nullptr)
        glfwDestroyWindow(window_);
    if (glfw_started_)
        glfwTerminate();
}

void qel_view_window::open(int width, int height, const std::string& title, bool fullscreen,
                           std::optional<int> monitor)
{
    // Tested before GLFW starts, so that the message can name the two variables instead of a
    // general failure.
    if (environment("DISPLAY").empty() && environment("WAYLAND_DISPLAY").empty())
        fail_runtime(std::string("no display to open a window on: neither DISPLAY nor WAYLAND_DISPLAY is set")
                     + no_display_advice);
    if (glfwInit() != GLFW_TRUE)
        fail_runtime("cannot reach the display (" + display_names() + "): " + glfw_error() + no_display_advice);
    // Set straight after the start, so that the destructor shuts GLFW down even when a later step
    // of this method fails.
    glfw_started_ = true;

    // Hints act only on windows created after them, so they all come before glfwCreateWindow.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_ANY_PROFILE);
    glfwWindowHint(GLFW_DOUBLEBUFFER, GLFW_TRUE);
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    // A fullscreen picture on a projector stays up when the performer clicks on another monitor.
    glfwWindowHint(GLFW_AUTO_ICONIFY, GLFW_FALSE);
    // Kept beyond the opening: fullscreen_monitor() prefers this number when fullscreen is
    // switched on later.
    monitor_ = monitor;
    GLFWmonitor* start_monitor = monitor ? numbered_monitor(*monitor) : nullptr;
    if (fullscreen && start_monitor == nullptr)
        start_monitor = glfwGetPrimaryMonitor();
    if (fullscreen && start_monitor == nullptr)
        fail_runtime("--fullscreen: the display (" + display_names() + ") has no monitor to fill");
    // Back from fullscreen, or at the start on a given monitor: width x height, centred on it.
    windowed_width_ = width;
    windowed_height_ = height;
    if (start_monitor != nullptr) {
        const monitor_area area = area_of(start_monitor);
        // On a monitor that begins at x = 1920 and is 1920 wide, a window 1280 wide starts at 1920
        // + 320 = 2240.
        windowed_x_ = area.x + (area.width - width) / 2;
        windowed_y_ = area.y + (area.height - height) / 2;
    }
    const bool placed = start_monitor != nullptr && !fullscreen;
    // Shown once in place, so that it does not appear elsewhere first.
    glfwWindowHint(GLFW_VISIBLE, placed ? GLFW_FALSE : GLFW_TRUE);
    // Fullscreen takes the size of the monitor's current video mode, not the width and height
    // asked for, so the display need not change its resolution.
    const monitor_area screen = fullscreen ? area_of(start_monitor) : monitor_area{};
    // A window of zero size cannot be created, so the missing mode is reported here with its real
    // cause.
    if (fullscreen && (screen.width <= 0 || screen.height <= 0))
        fail_runtime("--fullscreen: the display (" + display_names() + ") tells no video mode of the monitor");
    window_ = fullscreen ? glfwCreateWindow(screen.width, screen.height, title.c_str(), start_monitor, nullptr)
                         : glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
    if (window_ == nullptr)
        fail_runtime("the display (" + display_names() + ") gives no window with an OpenGL compatibility context: "
                     + glfw_error());
    if (placed) {
        // Moved while still hidden, then shown.
        glfwSetWindowPos(window_, windowed_x_, windowed_y_);
        glfwShowWindow(window_);
    } else if (!fullscreen) {
        // Nothing here chose the place, so it is read back from the display.
        glfwGetWindowPos(window_, &windowed_x_, &windowed_y_);
    }
    if (fullscreen)
        glfwSetInputMode(window_, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
    // GLFW keeps this address and on_key() reads it back, so the object must stay where it is
    // while the window lives. It is set before the callback that depends on it.
    glfwSetWindowUserPointer(window_, this);
    glfwSetKeyCallback(window_, on_key);
    // The swap interval applies to the current context, so this comes first. The context is then
    // current on the thread that called open(), and with an interval of 1 swaps keep to the
    // monitor's refresh.
    glfwMakeContextCurrent(window_);
    glfwSwapInterval(1);
}

// GLFW calls this while poll_keys() or wait() handles events. It only queues the key, so the state
// does not change in the middle of event handling.
void qel_view_window::on_key(GLFWwindow* window, int key, int, int action, int)
{
    auto* self = static_cast<qel_view_window*>(glfwGetWindowUserPointer(window));
    if (const auto pressed = qel_view_key_of(key, action))
        self->pressed_.push_back(*pressed);
}

std::vector<qel_view_key> qel_view_window::poll_keys()
{
    // Events are handled first, so keys pressed since the last call are in this result and not the
    // next.
    glfwPollEvents();
    std::vector<qel_view_key> keys;
    // Hands over the queue in the order of the presses and leaves it empty, so no key is given
    // twice.
    keys.swap(pressed_);
    // The close button becomes an ordinary quit key, placed after the keys pressed before it. The
    // flag is not cleared here, so later calls report quit again.
    if (glfwWindowShouldClose(window_))
        keys.push_back(qel_view_key::quit);
    return keys;
}

void qel_view_window::wait(double seconds)
{
    // Returns early when an event arrives. Keys received meanwhile stay queued for the next
    // poll_keys().
    glfwWaitEventsTimeout(seconds);
}

int qel_view_window::framebuffer_width() const
{
    int width = 0;
    int height = 0;
    // In pixels, unlike the window size, which is in screen coordinates; on a scaled display the
    // two can differ, and drawing needs the pixels.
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

bool qel_view_window::fullscreen() const
{
    // Asked of GLFW each time, so there is no flag of our own that could disagree with the window.
    return glfwGetWindowMonitor(window_) != nullptr;
}

GLFWmonitor* qel_view_window::fullscreen_monitor() const
{
    const std::vector<GLFWmonitor*> monitors = display_monitors();
    // Monitors can come and go while the window is open: a number no longer there falls back.
    if (monitor_ && *monitor_ <= int(monitors.size()))
        return monitors[std::size_t(*monitor_ - 1)];
    // Skipped when a monitor was asked for but has gone; that case goes straight to the primary.
    if (!monitor_) {
        int x = 0, y = 0, width = 0, height = 0;
        glfwGetWindowPos(window_, &x, &y);
        glfwGetWindowSize(window_, &width, &height);
        // The centre decides for a window that straddles two monitors: at x = 1500 and 1280 wide
        // its centre is 2140, which lies on a second monitor starting at 1920.
        const int centre_x = x + width / 2;
        const int centre_y = y + height / 2;
        for (GLFWmonitor* monitor : monitors) {
            const monitor_area area = area_of(monitor);
            if (centre_x >= area.x && centre_x < area.x + area.width && centre_y >= area.y
                && centre_y < area.y + area.height)
                return monitor;
        }
    }
    // Also reached when the centre lies on no monitor. Null when the display has none, which
    // toggle_fullscreen() tests.
    return glfwGetPrimaryMonitor();
}

void qel_view_window::toggle_fullscreen()
{
    if (fullscreen()) {
        // The place and size are those saved on the way in, or worked out by open() after a
        // fullscreen start.
        glfwSetWindowMonitor(window_, nullptr, windowed_x_, windowed_y_, windowed_width_, windowed_height_,
                             GLFW_DONT_CARE);
        glfwSetInputMode(window_, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
        return;
    }
    GLFWmonitor* monitor = fullscreen_monitor();
    const GLFWvidmode* mode = monitor == nullptr ? nullptr : glfwGetVideoMode(monitor);
    // Leaves before anything is saved or changed, so the window simply stays as it is.
    if (mode == nullptr)
        return;
    // Read before the switch; afterwards these calls would give the fullscreen place and size, and
    // the way back would be lost.
    glfwGetWindowPos(window_, &windowed_x_, &windowed_y_);
    glfwGetWindowSize(window_, &windowed_width_, &windowed_height_);
    // The monitor's current size and refresh rate are passed on, so its video mode stays the same.
    glfwSetWindowMonitor(window_, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
    glfwSetInputMode(window_, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
}
