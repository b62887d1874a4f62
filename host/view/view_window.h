// The window of qel-host view: one GLFW window on the user's display with an OpenGL
// compatibility context (any version; the module needs the fixed-function pipeline), double
// buffered, with vsync. The context is current on the opening thread from open() until the
// object goes; GLFW is shut down with it.
//
// Thread: the opening thread, for the object's whole life.
// Owns: the window, its context and GLFW itself.
// Throws: open() throws qel_failure, naming DISPLAY and WAYLAND_DISPLAY, when there is no window.
// Order: open() before anything uses GL; destroyed after everything that does.
#pragma once

#include "gl/centred_square.h"
#include "view/view_controls.h"

#include <optional>
#include <string>
#include <vector>

struct GLFWwindow;

// The largest square that fits the window's framebuffer, centred: where the picture goes, as
// render puts it in a frame of any shape.
using qel_view_square = qel_square;
inline qel_view_square qel_view_centred_square(int width, int height)
{
    return qel_centred_square(width, height);
}

// The control of a GLFW key event (GLFW_KEY_*, GLFW_PRESS / GLFW_REPEAT / GLFW_RELEASE), or
// none. Held arrows repeat; the switches act once a press.
std::optional<qel_view_key> qel_view_key_of(int glfw_key, int glfw_action);

class qel_view_window {
public:
    qel_view_window() = default;
    ~qel_view_window();

    qel_view_window(const qel_view_window&) = delete;
    qel_view_window& operator=(const qel_view_window&) = delete;

    // Throws qel_failure when there is no display to open it on, naming
    // DISPLAY and WAYLAND_DISPLAY, or when the display gives no such window or context.
    void open(int width, int height, const std::string& title);

    // Handles the window system's events; the keys of the controls pressed since the last
    // call, in order. Closing the window counts as quit.
    std::vector<qel_view_key> poll_keys();
    // Sleeps until an event arrives or `seconds` pass (while there is nothing to draw on).
    void wait(double seconds);
    int framebuffer_width() const;
    int framebuffer_height() const;
    void set_title(const std::string& title);
    void swap_buffers();

private:
    static void on_key(GLFWwindow* window, int key, int scancode, int action, int mods);

    bool glfw_started_ = false;
    GLFWwindow* window_ = nullptr;
    std::vector<qel_view_key> pressed_;
};
