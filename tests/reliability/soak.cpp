// SPDX-License-Identifier: MIT
// qel_soak: drives the tunnel plug-in for many frames the way a host does, with `position`
// sweeping the whole tube and beyond, and checks at every checkpoint that resident memory has
// not grown since the warm-up, that the plug-in has made no heap allocation since then, the
// matrix stacks are where they started and GL reports no error. Prints the figures at the
// end; exits non-zero on any failure.
//
// Mesa's software rasteriser keeps memory per rasteriser thread and grows it in steps for tens
// of thousands of frames before it settles (docs/BENCHMARKS.md, "Resident memory"), with the
// plug-in allocating nothing. Without rasteriser threads (LP_NUM_THREADS=0, set here before
// the context is made) its memory is flat within a few thousand frames, so growth after the
// warm-up is the plug-in's. Each reading is taken after the C library's allocator has given
// back its free memory (see check/probes/resident_memory.h).
// The plug-in's own allocations are counted beside it, through its offset table.
//
//   qel_soak [--frames N] [--size PIXELS]
#include "gl/gl_balance.h"
#include "gl/headless_framebuffer.h"
#include "qel_failure.h"
#include "hosted_tunnel.h"
#include "check/probes/plugin_allocation_counter.h"
#include "check/probes/resident_memory.h"

#include "qel_texture.h"

#include <memory>
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr long default_frames = 100000;
constexpr int default_size = 64;
constexpr long checkpoint_every = 1000;        // frames
// Bytes of growth allowed after the warm-up: over the 80,000 frames judged by default, a leak of
// 27 bytes a frame goes beyond it.
constexpr long rss_tolerance = 2 * 1024 * 1024;
// The sweep runs from before the tube's start to beyond its far end (the eye leaves the tube
// near 89.9) and back, so every frame position the tube has, and then some, is visited.
constexpr float sweep_low = -10.0f;
constexpr float sweep_high = 110.0f;
constexpr float sweep_step = 0.0375f;          // 3200 frames one way
// Memory is judged only after whole sweeps out and back: the driver, even without rasteriser
// threads, obtains memory for its first frames (here: some 20 MiB in the first 1,000, flat
// from then on), and what it keeps for good must not count as growth.
constexpr long default_warm_up = 5000;         // frames, a multiple of checkpoint_every
constexpr float trans_low = -2.0f;
constexpr float trans_high = 3.0f;

// A triangle wave over [low, high], moving `step` each frame, out and back.
float sweep(long frame, float low, float high, float step)
{
    const float span = high - low;
    const double travelled = std::fmod(double(frame) * step, 2.0 * span);
    return float(low + (travelled <= span ? travelled : 2.0 * span - travelled));
}

GLuint make_texture(unsigned char shade)
{
    constexpr int side = 4;
    unsigned char texels[side * side * 4];
    for (int i = 0; i < side * side; ++i) {
        const unsigned char v = (i + i / side) % 2 ? shade : 255;
        texels[4 * i] = v;
        texels[4 * i + 1] = v;
        texels[4 * i + 2] = 255;
        texels[4 * i + 3] = 255;
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

// What a child connected to render_in would draw in the space the tunnel leaves.
void draw_child()
{
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glScalef(0.2f, 0.2f, 0.2f);
    glBegin(GL_QUADS);
    glVertex3f(-1, -1, 0);
    glVertex3f(1, -1, 0);
    glVertex3f(1, 1, 0);
    glVertex3f(-1, 1, 0);
    glEnd();
    glPopMatrix();
}

struct options {
    long frames = default_frames;
    int size = default_size;
    bool trace = false;   // one line per checkpoint
    long warm_up = default_warm_up;   // frames before memory is judged
};

bool parse(int argc, char** argv, options& o)
{
    for (int i = 1; i < argc; ++i) {
        const bool has_value = i + 1 < argc;
        if (std::strcmp(argv[i], "--frames") == 0 && has_value)
            o.frames = std::strtol(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--size") == 0 && has_value)
            o.size = int(std::strtol(argv[++i], nullptr, 10));
        else if (std::strcmp(argv[i], "--warm-up") == 0 && has_value)
            o.warm_up = std::strtol(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--trace") == 0)
            o.trace = true;
        else
            return false;
    }
    return o.warm_up >= checkpoint_every && o.warm_up % checkpoint_every == 0 && o.frames > o.warm_up && o.size > 0;
}

} // namespace

int main(int argc, char** argv)
{
    options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: qel_soak [--frames N] [--size PIXELS] [--warm-up FRAMES] [--trace]\n"
                     "  the warm-up is a multiple of %ld frames (default %ld) and fewer than the frames\n",
                     checkpoint_every, default_warm_up);
        return 2;
    }
    // Read by the driver when the context is made; see the top of this file.
    ::setenv("LP_NUM_THREADS", "0", 1);
    std::string error;
    std::unique_ptr<qel_headless_framebuffer> made;
    try {
        made = std::make_unique<qel_headless_framebuffer>(o.size, o.size);
    } catch (const qel_failure& failure) {
        std::fprintf(stderr, "qel_soak: no headless GL context: %s\n", failure.what());
        return 1;
    }
    const tunnel_plugin* plugin = load_tunnel_plugin(error);
    if (plugin == nullptr) {
        std::fprintf(stderr, "qel_soak: cannot load %s: %s\n", QEL_PLUGIN_FILE, error.c_str());
        return 1;
    }
    const int redirected = qel_plugin_allocations::attach(reinterpret_cast<const void*>(plugin->create_new_module), error);
    if (redirected < 0) {
        std::fprintf(stderr, "qel_soak: cannot count the plug-in's allocations: %s\n", error.c_str());
        return 1;
    }

    const GLuint base = make_texture(40);
    const GLuint detail = make_texture(160);
    const long rss_start = qel_resident_bytes_held();
    long rss_warm = 0, rss_max_growth = 0, drawn = 0, checkpoints = 0;
    std::string failure;
    const qel_gl_stack_depths start_depths = qel_gl_stack_depths::read();
    qel_gl_stack_depths end_depths = start_depths;
    const auto began = std::chrono::steady_clock::now();
    long frame = 0;
    {
        hosted_tunnel tunnel(*plugin);
        tunnel.declare();
        tunnel.module().prepare();
        tunnel.set_texture("tex0", qel_texture(base, GL_TEXTURE_2D));
        tunnel.set_texture("tex1", qel_texture(detail, GL_TEXTURE_2D));
        for (frame = 1; frame <= o.frames && failure.empty(); ++frame) {
            tunnel.set_float("position", sweep(frame, sweep_low, sweep_high, sweep_step));
            tunnel.set_float("trans_position", sweep(frame, trans_low, trans_high, sweep_step / 7.0f));
            glClear(GL_COLOR_BUFFER_BIT);
            tunnel.module().begin_render();
            if (tunnel.render_out() == 1) {
                ++drawn;
                draw_child();
            }
            tunnel.module().end_render();
            glFlush();
            if (frame % checkpoint_every != 0)
                continue;

            glFinish();
            ++checkpoints;
            const long rss = qel_resident_bytes_held();
            end_depths = qel_gl_stack_depths::read();
            const std::string errors = qel_drain_gl_errors();
            if (o.trace)
                std::printf("frame %ld: resident %.1f MiB, %s%s%s\n", frame, rss / 1048576.0, end_depths.text().c_str(),
                            errors.empty() ? "" : ", GL errors: ", errors.c_str());
            std::fflush(stdout);
            if (frame == o.warm_up) {
                rss_warm = rss;
                qel_plugin_allocations::start();
            }
            const long allocations = frame > o.warm_up ? qel_plugin_allocations::allocations() : 0;
            if (frame > o.warm_up)
                rss_max_growth = std::max(rss_max_growth, rss - rss_warm);
            if (rss < 0)
                failure = "cannot read /proc/self/statm";
            else if (frame > o.warm_up && rss - rss_warm > rss_tolerance)
                failure = "resident memory grew by " + std::to_string(rss - rss_warm) + " bytes since the warm-up";
            else if (allocations > 0)
                failure = "the plug-in made " + std::to_string(allocations) + " heap allocations since the warm-up";
            else if (!(end_depths == start_depths))
                failure = "matrix stacks at " + end_depths.text() + ", started at " + start_depths.text();
            else if (!errors.empty())
                failure = "GL errors: " + errors;
            if (!failure.empty())
                failure += " (frame " + std::to_string(frame) + ")";
        }
    }
    qel_plugin_allocations::stop();
    --frame;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    glDeleteTextures(1, &base);
    glDeleteTextures(1, &detail);
    const long rss_end = qel_resident_bytes_held();

    std::printf("qel_soak: %ld frames at %dx%d on %s\n", frame, o.size, o.size, made->renderer().c_str());
    std::printf("  drawn frames        %ld (position %.1f..%.1f, trans_position %.1f..%.1f)\n", drawn,
                double(sweep_low), double(sweep_high), double(trans_low), double(trans_high));
    std::printf("  time                %.1f s, %.0f frames/s\n", seconds, double(frame) / seconds);
    std::printf("  checkpoints         %ld, every %ld frames; warm-up %ld frames\n", checkpoints, checkpoint_every, o.warm_up);
    std::printf("  resident memory     start %.1f MiB, after warm-up %.1f MiB, end %.1f MiB\n",
                rss_start / 1048576.0, rss_warm / 1048576.0, rss_end / 1048576.0);
    std::printf("  growth after warm-up max %ld KiB (allowed %ld KiB); rasteriser threads: none (LP_NUM_THREADS=0)\n",
                rss_max_growth / 1024, rss_tolerance / 1024);
    std::printf("  plug-in allocations %ld after the warm-up (%d allocator references counted)\n",
                qel_plugin_allocations::allocations(), redirected);
    std::printf("  matrix stacks       start %s; last checkpoint %s\n", start_depths.text().c_str(), end_depths.text().c_str());
    std::printf("  GL errors           %s\n", failure.find("GL errors") == std::string::npos ? "none" : "yes");
    if (!failure.empty()) {
        std::printf("qel_soak: FAILED: %s\n", failure.c_str());
        return 1;
    }
    std::printf("qel_soak: passed\n");
    return 0;
}
