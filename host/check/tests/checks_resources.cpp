// SPDX-License-Identifier: MIT
// resources: what frames cost over time: heap allocations per frame made by the plug-in,
// resident memory growth over thousands of frames, and the frame time at a given size.
#include "check/tests/check_catalogue.h"
#include "check/tests/module_driver.h"
#include "check/probes/plugin_allocation_counter.h"
#include "check/probes/resident_memory.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Frames before anything is counted or measured: first-frame work (lazy set-up in the
// module, shader variants compiled by the driver) is not a per-frame cost.
constexpr long warm_up_frames = 10;
// Resident memory readings over the watched frames.
constexpr long checkpoints = 10;
// Resident memory judged as growth a frame over the later half of the watched frames: the
// first half is the allocator's and the driver's to settle in. Mesa's software rasteriser,
// after its warm-up, still creeps, ever slower (seen under the example, which allocates
// nothing: 95 MiB at frame 13,000, 105 MiB at frame 300,000, at most about 250 bytes a frame
// over any 10,000 of them), and moves now and then by a step of a few MiB (seen on the tunnel:
// once in 20,000 frames, 3 MiB). A leak of GL objects (a texture, a display list, a buffer a
// frame) costs a KiB a frame or more, every frame. (docs/BENCHMARKS.md, "Resident memory".)
constexpr long allowed_bytes_a_frame = 1024;
// A leak grows the judged half in most of its intervals, each by at least half the allowed
// rate; growth in fewer of them is steps of the driver's.
constexpr long steady_share_num = 2, steady_share_den = 3;
// Growth below this over the judged half is the allocator's page-level noise whatever the rate
// (a short run at low strictness judges a few hundred frames).
constexpr long noise_floor_bytes = 256 * 1024;

// A build with AddressSanitizer allocates through the sanitizer's allocator, which keeps
// memory that a plain build would use again (freed blocks in quarantine, its own records), so
// resident memory there says nothing about the plug-in.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitizer_allocator = true;
#else
constexpr bool sanitizer_allocator = false;
#endif

// Frames as a host runs them (the scene's draw), with nothing else done per frame: no texts,
// no checks.
void run_frames(qel_prepared_module& m, long frames)
{
    for (long i = 0; i < frames; ++i)
        m.scene->draw();
}

// When each frame's module part starts: at begin_render, after the host's state and clear.
class frame_clock final : public qel_frame_observer {
public:
    explicit frame_clock(qel_module_session& session) : session_(session) { session_.observe_frames(this); }
    ~frame_clock() { session_.observe_frames(nullptr); }
    frame_clock(const frame_clock&) = delete;
    frame_clock& operator=(const frame_clock&) = delete;

    void before_begin_render() override { began = std::chrono::steady_clock::now(); }

    std::chrono::steady_clock::time_point began;

private:
    qel_module_session& session_;
};

// Balanced stacks and no GL error after a run of plain frames.
void require_sound_after(qel_check_context& context, const qel_gl_stack_depths& before, const std::string& what)
{
    qel_require_no_gl_error(context, "after " + what);
    qel_require_depths(context, before, "after " + what);
}

int attach_counter(qel_check_context& context, qel_prepared_module& m, std::string& why_not)
{
    context.step("redirecting the plug-in's allocator references to counters");
    return qel_plugin_allocations::attach(m.session->library().address_inside(), why_not);
}

std::string per_frame(long count, long frames)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", double(count) / double(frames));
    return text;
}

void check_frame_allocations(qel_check_context& context)
{
    auto m = qel_prepare_module(context, context.settings().frame_size);
    std::string why_not;
    const int redirected = attach_counter(context, m, why_not);
    if (redirected < 0) {
        context.warn("allocations not counted: " + why_not);
        context.done();
        return;
    }
    const long frames = context.scaled(60, 300, 1000);
    const qel_gl_stack_depths before = qel_gl_stack_depths::read();
    context.step(std::to_string(warm_up_frames) + " frames of warm-up");
    run_frames(m, warm_up_frames);
    context.step(std::to_string(frames) + " frames with the plug-in's allocations counted");
    qel_plugin_allocations::start();
    run_frames(m, frames);
    qel_plugin_allocations::stop();
    require_sound_after(context, before, "the counted frames");
    const long count = qel_plugin_allocations::allocations();
    context.detail(std::to_string(redirected) + " allocator references of the plug-in redirected to counters");
    if (count > 0)
        context.fail("the plug-in allocated " + std::to_string(count) + " heap blocks ("
                     + std::to_string(qel_plugin_allocations::bytes_requested()) + " bytes) in " + std::to_string(frames)
                     + " frames, " + per_frame(count, frames) + " a frame; a frame should allocate nothing");
    context.pass("0 heap allocations by the plug-in in " + std::to_string(frames) + " frames");
}

std::string mib(long bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / 1048576.0);
    return text;
}

std::string kib(long bytes)
{
    return std::to_string(bytes / 1024) + " KiB";
}

void check_resident_memory(qel_check_context& context)
{
    // Mesa's software rasteriser grows its threads' memory in steps for tens of thousands of
    // frames before it settles; without rasteriser threads it settles within a few hundred
    // frames and then creeps (see allowed_bytes_a_frame). Read when the context is made.
    ::setenv("LP_NUM_THREADS", "0", 1);
    auto m = qel_prepare_module(context, context.settings().frame_size);
    std::string why_not;
    const int redirected = attach_counter(context, m, why_not);
    const long warm_up = context.scaled(100, 500, 3000);
    const long frames = context.scaled(300, 1500, 20000);
    const qel_gl_stack_depths before = qel_gl_stack_depths::read();
    context.step(std::to_string(warm_up) + " frames of warm-up");
    run_frames(m, warm_up);
    glFinish();
    const long start = qel_resident_bytes_held();
    if (start < 0)
        context.fail("cannot read /proc/self/statm");
    context.step(std::to_string(frames) + " frames with resident memory watched");
    if (redirected >= 0)
        qel_plugin_allocations::start();
    // A reading at the warm-up's end and one at each checkpoint, each with the frame it was
    // taken after; every one is a detail, so that the verdict's figures can be found there.
    std::vector<long> readings{start};
    std::vector<long> at_frame{warm_up};
    context.detail("frame " + std::to_string(warm_up) + " (the warm-up's end): resident " + mib(start));
    const long checkpoint = std::max(1L, frames / checkpoints);
    for (long done = 0; done < frames;) {
        const long batch = std::min(checkpoint, frames - done);
        run_frames(m, batch);
        done += batch;
        glFinish();
        readings.push_back(qel_resident_bytes_held());
        at_frame.push_back(warm_up + done);
        context.detail("frame " + std::to_string(at_frame.back()) + ": resident " + mib(readings.back()));
    }
    qel_plugin_allocations::stop();
    require_sound_after(context, before, "the watched frames");

    // The judged half: from the middle reading to the last.
    const std::size_t from = (readings.size() - 1) / 2;
    const std::size_t to = readings.size() - 1;
    const long judged_frames = std::max(1L, at_frame[to] - at_frame[from]);
    const long growth = readings[to] - readings[from];
    const long a_frame = growth / judged_frames;
    int growing = 0;
    for (std::size_t i = from + 1; i <= to; ++i)
        growing += (readings[i] - readings[i - 1]) * 2 >= allowed_bytes_a_frame * (at_frame[i] - at_frame[i - 1]) ? 1 : 0;
    const int intervals = int(to - from);
    const bool steady = growing * steady_share_den >= intervals * steady_share_num;
    const std::string span = "frame " + std::to_string(at_frame[from]) + ": " + mib(readings[from]) + " to frame "
        + std::to_string(at_frame[to]) + ": " + mib(readings[to]);
    const std::string figures = span + ", " + std::to_string(std::max(0L, a_frame)) + " bytes a frame (allowed "
        + std::to_string(allowed_bytes_a_frame) + "), " + std::to_string(allowed_bytes_a_frame / 2) + " or more in " + std::to_string(growing)
        + " of its " + std::to_string(intervals) + " intervals; the first " + std::to_string(at_frame[from] - warm_up)
        + " watched frames (from " + mib(start) + ") are the driver's to settle in (LP_NUM_THREADS=0)";
    const long kept = qel_plugin_allocations::allocations() - qel_plugin_allocations::releases();
    if (redirected >= 0 && kept > 0)
        context.fail("the plug-in kept " + std::to_string(kept) + " heap blocks it allocated during " + std::to_string(frames)
                     + " frames and did not release; resident memory " + figures);
    if (sanitizer_allocator) {
        context.warn("resident memory not judged: this qel-host is built with AddressSanitizer, whose allocator keeps "
                     "memory a plain build uses again; " + figures + "; the plug-in kept no heap block");
        context.done();
        return;
    }
    const bool too_fast = a_frame > allowed_bytes_a_frame && growth > noise_floor_bytes;
    if (too_fast && !steady)
        context.detail("grew by " + kib(growth) + " over the later " + std::to_string(judged_frames) + " frames in "
                       + std::to_string(growing) + " of " + std::to_string(intervals)
                       + " intervals, not steadily: taken for a step of the driver's");
    if (too_fast && steady)
        context.fail("resident memory grew by " + kib(growth) + " over the later " + std::to_string(judged_frames)
                     + " frames, " + figures);
    if (redirected < 0)
        context.warn("the plug-in's own allocations not counted (" + why_not + "); resident memory " + figures);
    context.pass("resident memory grew by " + kib(std::max(0L, growth)) + " over the later " + std::to_string(judged_frames)
                 + " frames, " + figures + "; the plug-in kept no heap block");
}

void check_frame_time(qel_check_context& context)
{
    const int side = context.settings().timing_size;
    auto m = qel_prepare_module(context, side);
    const long frames = context.scaled(20, 100, 500);
    const qel_gl_stack_depths before = qel_gl_stack_depths::read();
    context.step(std::to_string(warm_up_frames) + " frames of warm-up at " + std::to_string(side) + "x" + std::to_string(side));
    run_frames(m, warm_up_frames);
    glFinish();
    context.step(std::to_string(frames) + " timed frames at " + std::to_string(side) + "x" + std::to_string(side));
    std::vector<double> ms(std::size_t(frames), 0.0);
    const frame_clock clock(*m.session);
    for (long i = 0; i < frames; ++i) {
        m.scene->draw();
        glFinish();
        ms[std::size_t(i)] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clock.began).count();
    }
    require_sound_after(context, before, "the timed frames");
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double fraction) { return ms[std::size_t(fraction * double(ms.size() - 1) + 0.5)]; };
    char text[200];
    std::snprintf(text, sizeof text, "median %.2f ms a frame at %dx%d (fastest %.2f, 10%% %.2f, 90%% %.2f, slowest %.2f; %ld frames, each with glFinish)",
                  at(0.5), side, side, ms.front(), at(0.1), at(0.9), ms.back(), frames);
    const double budget = context.settings().max_frame_ms;
    if (budget > 0.0 && at(0.5) > budget) {
        char over[64];
        std::snprintf(over, sizeof over, " over the budget of %g ms", budget);
        context.fail(std::string(text) + over);
    }
    context.pass(text);
}

} // namespace

std::vector<qel_check_test> qel_resource_checks()
{
    return {
        {"resources.frame_allocations",
         "heap allocations the plug-in itself makes per frame, counted over 60 to 1000 frames: none allowed", 3, true,
         check_frame_allocations, "frames.at_defaults"},
        {"resources.resident_memory",
         "resident memory over 300 to 20000 frames after a warm-up, with LP_NUM_THREADS=0 and free heap memory "
         "given back before each reading: over the later half no steady growth beyond 1 KiB a frame, and the "
         "plug-in keeps no heap block", 5, true, check_resident_memory, "frames.at_defaults"},
        {"resources.frame_time",
         "frame time median and spread at the --size given (reported; fails over --max-frame-ms when given)", 5, true,
         check_frame_time, "frames.at_defaults"},
    };
}
