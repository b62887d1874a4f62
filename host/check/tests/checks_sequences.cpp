// SPDX-License-Identifier: MIT
// sequences: what the engine does that a module's ordinary life in qel-host never shows:
// prepare twice, destroying a module never prepared, many instances at once, and two
// instances prepared at the same time on two threads, each with a context of its own. Calls
// out of the engine's order are the hostile_host group's.
#include "check/tests/check_catalogue.h"
#include "check/tests/input_values.h"
#include "check/tests/module_driver.h"

#include "scene/child_cube.h"
#include "scene/scene_frame.h"

#include <GL/gl.h>

#include <barrier>
#include <cstdint>
#include <mutex>
#include <thread>

namespace {

// Draws one checked frame on either side of a second prepare of the same session and compares
// whether each drew anything. The comparison fails only when the first frame drew and the second
// did not, so a module that draws nothing both times gets past it.
void check_prepare_twice(qel_check_context& context)
{
    auto m = qel_prepare_module(context, context.settings().frame_size);
    const bool drew = qel_checked_frame(context, m, "a frame after the first prepare").drew;
    qel_check_prepare_again(context, *m.session, "a second prepare");
    const bool drew_again = qel_checked_frame(context, m, "a frame after the second prepare").drew;
    if (drew && !drew_again)
        context.fail("the module drew after its first prepare but not after a second one");
    context.pass("the second prepare returned true and the module draws as before");
}

// Makes and destroys two sessions without preparing them, the first without textures and the
// second with them, then takes a third from the same library through prepare and a frame. That
// last part shows the library still yields a working module afterwards.
void check_destroy_unprepared(qel_check_context& context)
{
    // Declared first, so destroyed last: the library, textures and sessions declared below are
    // gone before it.
    auto gl = qel_check_gl(context, context.settings().frame_size, context.settings().frame_size);
    auto library = qel_check_open(context);
    const auto textures = qel_check_textures::make();
    // Read once, ahead of both passes, so that a stack left deeper by either destruction is
    // measured against the same starting depths.
    const qel_gl_stack_depths before = qel_gl_stack_depths::read();
    for (const bool textured : {false, true}) {
        auto session = qel_check_module(context, library);
        if (textured)
            textures.supply(*session);
        context.step(std::string("destroy_module on a module never prepared, ") + (textured ? "with" : "without")
                     + " textures");
        // Destroyed here and not at the end of the scope, so that the two checks below see the
        // state the destruction leaves.
        session.reset();
        qel_require_no_gl_error(context, "after destroying a module never prepared");
        qel_require_depths(context, before, "after destroying a module never prepared");
    }
    auto next = qel_check_module(context, library);
    textures.supply(*next);
    qel_check_prepare(context, *next, "prepare of a module made after an unprepared one was destroyed");
    qel_checked_frame(context, *next, "a frame of a module made after an unprepared one was destroyed");
    context.pass("modules destroyed before prepare, with and without textures, left GL as it was");
}

// Creates and prepares every instance before drawing any, so that each one is drawn while all the
// others are alive.
void check_many_instances(qel_check_context& context)
{
    const long count = context.scaled(4, 16, 64);
    auto gl = qel_check_gl(context, context.settings().frame_size, context.settings().frame_size);
    auto library = qel_check_open(context);
    const auto textures = qel_check_textures::make();
    std::vector<std::unique_ptr<qel_module_session>> sessions;
    for (long i = 0; i < count; ++i) {
        sessions.push_back(qel_check_module(context, library));
        textures.supply(*sessions.back());
        qel_check_prepare(context, *sessions.back(), "prepare of instance " + std::to_string(i + 1));
    }
    // In the first round instance 1 draws before any other has. The second round draws it again
    // after all the others, so state one instance leaves behind for another has a chance to show.
    for (int round = 1; round <= 2; ++round)
        for (long i = 0; i < count; ++i) {
            qel_checked_frame(context, *sessions[std::size_t(i)],
                              "instance " + std::to_string(i + 1) + " of " + std::to_string(count) + ", round "
                                  + std::to_string(round));
        }
    // Destroyed first to last, so that the ones left are the later ones.
    for (long i = 0; i < count; ++i) {
        context.step("destroying instance " + std::to_string(i + 1) + " of " + std::to_string(count));
        // The reset leaves a null pointer in its place and the vector keeps its size, so the
        // indices of the instances still alive do not shift.
        sessions[std::size_t(i)].reset();
        qel_require_no_gl_error(context, "after destroying instance " + std::to_string(i + 1));
    }
    context.pass(std::to_string(count) + " instances alive at once, each prepared and drawn twice, then destroyed");
}

// One instance's frames on the calling thread's context, one for each set of values its
// inputs are given, read back; with a barrier before prepare when it has partners.
struct instance_run {
    // Grows in step with labels: pictures[i] is the frame drawn at the set named labels[i].
    std::vector<std::vector<std::uint8_t>> pictures;   // one a set of values
    std::vector<std::string> labels;                   // the sets' names
    // Carries a failure out of run_instance as text, since an exception leaving a thread's
    // function would end the whole process.
    std::string error;                                 // what went wrong, or empty
};

// The values an instance draws at: the first ones, draws from the run's seed, a run of position.
struct instance_values {
    // The reference run and both threads get the same three values, so that pictures at the same
    // index can be compared.
    std::uint64_t seed;
    long draws;
    long steps;
};

// Runs an instance's whole life, from context to destruction, on the calling thread. The library
// and the mutex are shared between callers; the context, textures and session are this call's own.
// With a null barrier it runs alone, which is how the reference pictures are made.
void run_instance(const std::shared_ptr<qel_plugin_library>& library, std::int32_t index, int side,
                  instance_values values, std::mutex& one_at_a_time, std::barrier<>* together, instance_run& run)
{
    // Tells the handler below whether this thread has already used its arrival at the barrier.
    bool arrived = false;
    try {
        qel_headless_framebuffer gl(side, side);
        qel_check_textures textures;
        std::unique_ptr<qel_module_session> session;
        {
            // Creation and destruction one at a time: only prepare is meant to overlap.
            const std::lock_guard<std::mutex> lock(one_at_a_time);
            textures = qel_check_textures::make();
            session = std::make_unique<qel_module_session>(library, index);
            textures.supply(*session);
        }
        if (together != nullptr) {
            // Reached only after the creation lock is released. Waiting here with the mutex held
            // would deadlock, because the partner needs it to create its own session before it can
            // arrive.
            together->arrive_and_wait();
            arrived = true;
        }
        if (!session->prepare())
            throw std::runtime_error("prepare returned false");
        const std::vector<qel_float_input> floats = qel_float_inputs(*session);
        for (const qel_input_set& set : qel_picture_input_sets(floats, values.seed, values.draws, values.steps)) {
            qel_apply_input_set(floats, set);
            qel_start_scene_frame(nullptr, 0.0f);
            session->render_frame(qel_draw_child_cube);
            run.pictures.emplace_back();
            gl.read_pixels(run.pictures.back());
            run.labels.push_back(set.label);
        }
        // Read once after all the sets, so an error reported here is not tied to a particular set.
        const std::string errors = qel_drain_gl_errors();
        if (!errors.empty())
            throw std::runtime_error("GL errors: " + errors);
        const std::lock_guard<std::mutex> lock(one_at_a_time);
        // Released by hand while the lock is held: the lock is the last local declared, so it
        // would be let go before the destructors of session and textures ran.
        session.reset();
        textures = qel_check_textures();
    } catch (const std::exception& failure) {
        run.error = failure.what();
        // A thread that fails before the barrier gives up its place, or its partner would wait
        // forever. With two expected, one drop lets the other's arrival complete the phase. A
        // thread that has already arrived must not do so again.
        if (together != nullptr && !arrived)
            together->arrive_and_drop();
    }
}

// Compares two pictures byte for byte, four bytes to a pixel and with no tolerance. An empty
// result means they are identical.
std::string differences(const std::vector<std::uint8_t>& reference, const std::vector<std::uint8_t>& frame, int side)
{
    // Must come first, as the loop is bounded by frame's size alone and indexes reference with the
    // same offsets.
    if (frame.size() != reference.size())
        return "a frame of another size";
    long differing = 0;
    long first = -1;
    for (std::size_t p = 0; p + 3 < frame.size(); p += 4)
        if (frame[p] != reference[p] || frame[p + 1] != reference[p + 1] || frame[p + 2] != reference[p + 2]
            || frame[p + 3] != reference[p + 3]) {
            if (first < 0)
                first = long(p / 4);
            ++differing;
        }
    if (differing == 0)
        return "";
    // Turns the pixel index into column and row. With side 64, a first difference at byte 1000 is
    // pixel 250, reported as (58, 3).
    return std::to_string(differing) + " of " + std::to_string(long(side) * side) + " pixels differ, the first at ("
        + std::to_string(first % side) + ", " + std::to_string(first / side) + ")";
}

// Draws reference pictures with a single instance, then has two threads prepare and draw at the
// same values and compares each thread's pictures with the reference.
void check_concurrent_prepare(qel_check_context& context)
{
    const int side = context.settings().frame_size;
    const instance_values values{context.settings().seed, context.scaled(1, 2, 3), context.scaled(1, 2, 4)};
    auto library = qel_check_open(context);
    std::mutex one_at_a_time;
    instance_run reference;
    context.step("a single instance's frames, for reference");
    run_instance(library, context.module_index(), side, values, one_at_a_time, nullptr, reference);
    if (!reference.error.empty())
        context.fail("the single instance failed: " + reference.error);

    // How far the two prepares overlap depends on scheduling, so one matching round shows little;
    // more rounds give more chances of a clash.
    const int rounds = int(context.scaled(1, 3, 10));
    for (int round = 1; round <= rounds; ++round) {
        context.step("two instances prepared at once on two threads, each with its own context (round "
                     + std::to_string(round) + ")");
        instance_run runs[2];
        // Made anew for each round, since arrive_and_drop lowers the expected count for all later
        // phases of a barrier.
        std::barrier<> together(2);
        // std::thread copies its arguments, so the library, mutex and results go through reference
        // wrappers. They stay valid because both threads are joined within this round.
        std::thread first(run_instance, std::cref(library), context.module_index(), side, values,
                          std::ref(one_at_a_time), &together, std::ref(runs[0]));
        std::thread second(run_instance, std::cref(library), context.module_index(), side, values,
                           std::ref(one_at_a_time), &together, std::ref(runs[1]));
        // Both joins come before any result is read, and before a failure can be reported with a
        // thread still running.
        first.join();
        second.join();
        for (int t = 0; t < 2; ++t) {
            const std::string thread = "thread " + std::to_string(t + 1) + " (round " + std::to_string(round) + ")";
            if (!runs[t].error.empty())
                context.fail(thread + " failed: " + runs[t].error);
            // Equal counts are needed before the loop below, which indexes the thread's pictures
            // by the reference's count.
            if (runs[t].pictures.size() != reference.pictures.size())
                context.fail(thread + " drew " + std::to_string(runs[t].pictures.size()) + " frames, the single instance "
                             + std::to_string(reference.pictures.size()));
            for (std::size_t f = 0; f < reference.pictures.size(); ++f) {
                const std::string differ = differences(reference.pictures[f], runs[t].pictures[f], side);
                if (!differ.empty())
                    context.fail("the frame of an instance prepared concurrently differs from a single instance's: "
                                 + thread + " at " + reference.labels[f] + ": " + differ
                                 + " (state shared between instances, unguarded?)");
            }
        }
    }
    context.pass("both threads' frames match a single instance's, byte for byte, at each of "
                 + std::to_string(reference.pictures.size()) + " set" + (reference.pictures.size() == 1 ? "" : "s")
                 + " of values (" + std::to_string(rounds) + " round" + (rounds == 1 ? "" : "s") + ")");
}

} // namespace

// The checks above have internal linkage, so they are reached from outside through the function
// pointers in these entries.
std::vector<qel_check_test> qel_sequence_checks()
{
    return {
        {"sequences.prepare_twice", "a second prepare returns true and the module draws as before", 4, true,
         check_prepare_twice, "frames.at_defaults"},
        {"sequences.destroy_unprepared", "destroy_module on a module never prepared, with and without textures", 4, true,
         check_destroy_unprepared, "frames.at_defaults"},
        {"sequences.many_instances", "4 to 64 instances alive at once, each prepared and drawn, then destroyed", 5,
         true, check_many_instances, "frames.at_defaults"},
        {"sequences.concurrent_prepare",
         "two instances prepared at once on two threads with two contexts draw the frames a single instance draws, "
         "at the first values, draws from --seed and a run of position", 5,
         true, check_concurrent_prepare, "frames.at_defaults"},
    };
}
