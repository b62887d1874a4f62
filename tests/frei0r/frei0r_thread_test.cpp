// SPDX-License-Identifier: MIT
// The frei0r bridge on threads, as hosts use it: instances made at the same time on two
// threads and updated from changing threads, and an instance used by a thread that has a GLX
// context of its own current (on which no EGL context could be made current), under a
// private Xvfb server. Both draw what an instance alone on a plain thread draws.
#include "frei0r_library.h"
#include "private_xvfb.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

namespace {

constexpr unsigned side = 48;
// A second apart at the default speed of about 15 position units a second.
constexpr double times[] = {0.0, 1.0, 2.0, 3.0};

const frei0r_library& source()
{
    static frei0r_library library(QEL_FREI0R_SOURCE);
    return library;
}

std::vector<frei0r_frame> frames_of(f0r_instance_t instance)
{
    std::vector<frei0r_frame> frames;
    for (const double time : times)
        frames.push_back(frei0r_draw(source(), instance, side, side, time));
    return frames;
}

// The frames of one instance alone, made, used and destroyed on a thread of their own.
std::vector<frei0r_frame> reference_frames()
{
    std::vector<frei0r_frame> frames;
    std::thread([&] {
        f0r_instance_t alone = source().construct(side, side);
        if (alone == nullptr)
            return;
        frames = frames_of(alone);
        source().destruct(alone);
    }).join();
    return frames;
}

void expect_flight(const std::vector<frei0r_frame>& frames)
{
    ASSERT_EQ(frames.size(), std::size(times));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_GT(lit_share(frames[i]), 0.5) << "frame " << i;
        EXPECT_GT(colour_count(frames[i]), 100u) << "frame " << i;
        if (i > 0) {
            EXPECT_NE(frames[i], frames[i - 1]) << "frames " << i - 1 << " and " << i << " are the same";
        }
    }
}

} // namespace

TEST(Frei0rThreads, InstancesMadeAtOnceAndUpdatedFromChangingThreads)
{
    ASSERT_TRUE(source().loaded()) << source().error();
    const std::vector<frei0r_frame> reference = reference_frames();
    expect_flight(reference);

    f0r_instance_t instances[2] = {};
    std::atomic<int> waiting{2};
    auto make = [&](int which) {
        // Both threads leave the starting line together, so the two constructions overlap.
        waiting.fetch_sub(1);
        while (waiting.load() > 0) {
        }
        instances[which] = source().construct(side, side);
    };
    std::thread first(make, 0), second(make, 1);
    first.join();
    second.join();
    ASSERT_NE(instances[0], nullptr);
    ASSERT_NE(instances[1], nullptr);

    std::vector<frei0r_frame> drawn[2];
    for (std::size_t frame = 0; frame < std::size(times); ++frame) {
        // Both instances at once, each from a thread it has not been called from before.
        std::thread a([&, frame] { drawn[0].push_back(frei0r_draw(source(), instances[0], side, side, times[frame])); });
        std::thread b([&, frame] { drawn[1].push_back(frei0r_draw(source(), instances[1], side, side, times[frame])); });
        a.join();
        b.join();
    }
    std::thread([&] { source().destruct(instances[0]); }).join();
    source().destruct(instances[1]);
    for (int which = 0; which < 2; ++which) {
        ASSERT_EQ(drawn[which].size(), reference.size());
        for (std::size_t i = 0; i < reference.size(); ++i)
            EXPECT_EQ(drawn[which][i], reference[i]) << "instance " << which << ", frame " << i;
    }
}

// One instance driven from two threads at once, which frei0r forbids and a careless host does:
// a call that finds another in progress is refused, not run alongside it. Every frame is the
// one of its time or, refused, opaque black, and the refusal is said in one line.
TEST(Frei0rThreads, OneInstanceFromTwoThreadsAtOnceIsRefusedNotRun)
{
    ASSERT_TRUE(source().loaded()) << source().error();
    constexpr unsigned big = 128;   // a few milliseconds a frame, so that the calls overlap
    constexpr int frames_each = 24;
    std::vector<frei0r_frame> reference;
    std::thread([&] {
        f0r_instance_t alone = source().construct(big, big);
        for (int i = 0; alone != nullptr && i < frames_each; ++i)
            reference.push_back(frei0r_draw(source(), alone, big, big, 0.1 * i));
        if (alone != nullptr)
            source().destruct(alone);
    }).join();
    ASSERT_EQ(reference.size(), std::size_t(frames_each));

    f0r_instance_t shared = source().construct(big, big);
    ASSERT_NE(shared, nullptr);
    const frei0r_frame black(std::size_t(big) * big, 0xff000000u);
    std::vector<frei0r_frame> drawn[2];
    std::string said;
    {
        captured_stderr err;
        std::atomic<int> waiting{2};
        auto drive = [&](int which) {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
            }
            for (int i = 0; i < frames_each; ++i)
                drawn[which].push_back(frei0r_draw(source(), shared, big, big, 0.1 * i));
        };
        std::thread first(drive, 0), second(drive, 1);
        first.join();
        second.join();
        said = err.text();
    }
    source().destruct(shared);

    int refused = 0, rendered = 0;
    for (int which = 0; which < 2; ++which) {
        ASSERT_EQ(drawn[which].size(), std::size_t(frames_each));
        for (int i = 0; i < frames_each; ++i) {
            const frei0r_frame& frame = drawn[which][std::size_t(i)];
            if (frame == black) {
                ++refused;
            } else {
                ++rendered;
                EXPECT_EQ(frame, reference[std::size_t(i)]) << "thread " << which << ", frame " << i;
            }
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(rendered, 0);
    EXPECT_NE(said.find("qel_tunnel: f0r_update while another thread's call on the same instance is in progress"),
              std::string::npos)
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// The GL state a host thread keeps in its own GLX context, as far as the test sets it.
struct host_gl_state {
    GLfloat clear[4] = {};
    GLint viewport[4] = {};
    GLint texture = 0;
    GLint matrix_mode = 0;
    GLboolean blend = GL_FALSE;
    GLboolean depth_test = GL_FALSE;

    static host_gl_state read()
    {
        host_gl_state state;
        glGetFloatv(GL_COLOR_CLEAR_VALUE, state.clear);
        glGetIntegerv(GL_VIEWPORT, state.viewport);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &state.texture);
        glGetIntegerv(GL_MATRIX_MODE, &state.matrix_mode);
        state.blend = glIsEnabled(GL_BLEND);
        state.depth_test = glIsEnabled(GL_DEPTH_TEST);
        return state;
    }

    bool operator==(const host_gl_state& other) const
    {
        return std::equal(clear, clear + 4, other.clear) && std::equal(viewport, viewport + 4, other.viewport)
               && texture == other.texture && matrix_mode == other.matrix_mode && blend == other.blend
               && depth_test == other.depth_test;
    }
};

TEST(Frei0rThreads, CallerWithItsOwnGlxContextCurrent)
{
    ASSERT_TRUE(source().loaded()) << source().error();
    const std::vector<frei0r_frame> reference = reference_frames();
    expect_flight(reference);

    const std::string& display_name = private_xvfb::get().display();
    ASSERT_FALSE(display_name.empty()) << private_xvfb::get().why();
    Display* display = XOpenDisplay(display_name.c_str());
    ASSERT_NE(display, nullptr) << "cannot open " << display_name;
    int attributes[] = {GLX_RGBA, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 24, None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    ASSERT_NE(visual, nullptr);
    const Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes window_attributes{};
    window_attributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    const Window window = XCreateWindow(display, root, 0, 0, 64, 64, 0, visual->depth, InputOutput, visual->visual,
                                        CWColormap, &window_attributes);
    GLXContext context = glXCreateContext(display, visual, nullptr, True);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(glXMakeCurrent(display, window, context));

    // The host's own state, set to values no fresh context has.
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glViewport(3, 5, 17, 19);
    glEnable(GL_BLEND);
    glMatrixMode(GL_TEXTURE);
    const host_gl_state before = host_gl_state::read();

    f0r_instance_t instance = source().construct(side, side);
    ASSERT_NE(instance, nullptr);
    const std::vector<frei0r_frame> drawn = frames_of(instance);
    source().destruct(instance);

    EXPECT_EQ(glXGetCurrentContext(), context);
    EXPECT_EQ(glXGetCurrentDrawable(), window);
    EXPECT_TRUE(host_gl_state::read() == before);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    ASSERT_EQ(drawn.size(), reference.size());
    for (std::size_t i = 0; i < reference.size(); ++i)
        EXPECT_EQ(drawn[i], reference[i]) << "frame " << i;

    glDeleteTextures(1, &texture);
    glXMakeCurrent(display, None, nullptr);
    glXDestroyContext(display, context);
    XDestroyWindow(display, window);
    XFreeColormap(display, window_attributes.colormap);
    XFree(visual);
    XCloseDisplay(display);
}
