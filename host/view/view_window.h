// SPDX-License-Identifier: MIT
// The window of qel-host view: one GLFW window on the user's display with an OpenGL
// compatibility context (any version; the module needs the fixed-function pipeline), double
// buffered, with vsync, in a window or fullscreen on a monitor. The context is current on the
// opening thread from open() until the object goes; GLFW is shut down with it.
//
// Thread: the one that opened it, for every call (GLFW's rule for windows and events).
// Owns: the GLFW window and GLFW itself.
// Throws: open() throws qel_failure when there is no display or window to open.
// Order: open() before anything uses GL; destroyed after everything that does.
#pragma once

#include "view/view_controls.h"

#include <optional>
#include <string>
#include <vector>

struct GLFWwindow;
struct GLFWmonitor;

// The control of a GLFW key event (GLFW_KEY_*, GLFW_PRESS / GLFW_REPEAT / GLFW_RELEASE), or
// none. Held arrows repeat; the switches act once a press.
std::optional<qel_view_key> qel_view_key_of(int glfw_key, int glfw_action);

class qel_view_window {
public:
    qel_view_window() = default;
    ~qel_view_window();

    qel_view_window(const qel_view_window&) = delete;
    qel_view_window& operator=(const qel_view_window&) = delete;

    // A window of width x height, or fullscreen on the monitor at the monitor's own video
    // mode (no mode change), which is then also the size it goes back to. `monitor` counts
    // the display's monitors from 1, the primary first; none: fullscreen goes to the monitor
    // the window is on (the primary at the start). A window on a given monitor opens centred
    // on it.
    // Throws: qel_failure when there is no display to open it on, naming DISPLAY and
    // WAYLAND_DISPLAY, or when the display gives no such window or context; of the kind
    // bad_request (qel-host's exit code 2) for a monitor the display does not have, naming
    // how many it has.
    void open(int width, int height, const std::string& title, bool fullscreen, std::optional<int> monitor);

    // Fullscreen on and off: on, the window covers its monitor (as open() chooses it) with
    // the mouse pointer hidden; off, it is back where and as large as it was. Nothing happens
    // when the display has no monitor.
    void toggle_fullscreen();
    bool fullscreen() const;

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
    // The monitor fullscreen goes to; null when the display has none.
    GLFWmonitor* fullscreen_monitor() const;

    bool glfw_started_ = false;
    GLFWwindow* window_ = nullptr;
    std::optional<int> monitor_;   // --monitor, counted from 1
    // Where the window was and how large, to go back to from fullscreen.
    int windowed_x_ = 0;
    int windowed_y_ = 0;
    int windowed_width_ = 0;
    int windowed_height_ = 0;
    std::vector<qel_view_key> pressed_;
};
