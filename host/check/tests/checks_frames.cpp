// SPDX-License-Identifier: MIT
// frames: single frames as a host runs them, at the inputs' first values, with float inputs at
// extreme values, with texture inputs that are valid, invalid, without a GL name or naming a
// deleted texture, at several picture sizes, with every float input at a new value each frame
// (from the run's seed); and the GL state a frame leaves behind.
#include "check/tests/check_catalogue.h"
#include "check/tests/frame_sizes.h"
#include "check/probes/gl_state_snapshot.h"
#include "check/tests/input_values.h"
#include "check/tests/module_driver.h"

#include "gl/frame_targets.h"
#include "loading/param_visit.h"
#include "loading/text_string.h"
#include "qel_failure.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

// Adds up each frame's drew flag as 0 or 1. Errors in a single frame are left to
// qel_checked_frame. What this test judges itself is the sum, so a module that draws 1 frame of 5
// raises no warning, and one that draws none gets a warning rather than a failure.
void check_at_defaults(qel_check_context& context)
{
    auto m = qel_prepare_module(context, context.settings().frame_size);
    const long frames = context.scaled(2, 5, 30);
    long drawn = 0;
    for (long frame = 1; frame <= frames; ++frame) {
        drawn += qel_checked_frame(context, m, "frame " + std::to_string(frame) + " at the inputs' first values").drew;
    }
    if (drawn == 0)
        context.warn("render_out said not drawn in each of " + std::to_string(frames)
                     + " frames at the inputs' first values with valid textures");
    context.pass(std::to_string(frames) + " frames, " + std::to_string(drawn) + " drawn; no GL error, stacks balanced");
}

// Changes one input at a time and puts it back before the next, so a failing frame can be named by
// one input and one value. With 3 float inputs and 4 values that is 1 frame first, then 3 * 4
// pairs of an extreme frame and a frame at the first value, 25 in all.
void check_float_extremes(qel_check_context& context)
{
    auto m = qel_prepare_module(context, context.settings().frame_size);
    qel_param_list& inputs = m.session->inputs();
    const auto extremes = qel_extreme_values();
    // Below strictness 5 only the leading qel_extremes_always entries are used, so the order of
    // the list decides which values every run tries.
    const std::size_t value_count = context.strictness() >= 5 ? extremes.size() : qel_extremes_always;
    // Taken before any input is touched. A module that does not draw even here cannot be failed
    // below for not drawing after an extreme.
    const bool draws_normally = qel_checked_frame(context, m, "a frame at the inputs' first values").drew;
    int float_inputs = 0;
    for (std::uint32_t i = 0; i < inputs.params.used_count(); ++i) {
        qel_module_param_abs* param = inputs.params[i];
        // An arity of 0 marks a parameter without float values. It is skipped before the count, so
        // float_inputs holds only inputs that were tried.
        if (qel_float_arity(param) == 0)
            continue;
        ++float_inputs;
        const std::string name = qel_printable(qel_to_string(param->name));
        // Held in a vector of its own and read before the first extreme is set, since the
        // parameter's values are overwritten in the loop below.
        const std::vector<float> first = qel_float_values(param);
        for (std::size_t v = 0; v < value_count; ++v) {
            const std::string what = name + " = " + extremes[v].name;
            qel_set_float_input(param, extremes[v].value);
            qel_checked_frame(context, m, what);
            if (first.empty())
                continue;   // nothing to go back to
            // Going back after each extreme, not once per input, ties a module that stays broken
            // to the value that broke it.
            qel_set_float_values(param, first);
            const bool drew = qel_checked_frame(context, m, "back at its first value after " + what).drew;
            if (draws_normally && !drew)
                context.fail("the module no longer draws at " + name + "'s first value after " + what);
        }
    }
    if (float_inputs == 0) {
        context.pass("the module has no float inputs");
        return;
    }
    context.pass(std::to_string(float_inputs) + " float input" + (float_inputs == 1 ? "" : "s") + " at "
                 + std::to_string(value_count) + " values each, each followed by a frame at its first value");
}

// The ways a texture input is spoiled: invalid keeps the GL name and clears only the valid flag,
// nameless carries GL name 0, and deleted carries a name that belonged to a real texture until
// just before the frame.
enum class texture_fault { invalid, nameless, deleted };

// Gives each texture input each fault in turn while the other inputs keep their valid textures. A
// fault costs two frames with it and one with the valid texture back, so 2 texture inputs and 3
// faults make 1 + 2 * 3 * 3 = 19 frames.
void check_texture_inputs(qel_check_context& context)
{
    auto m = qel_prepare_module(context, context.settings().frame_size);
    qel_param_list& inputs = m.session->inputs();
    const bool draws_normally = qel_checked_frame(context, m, "a frame with valid textures").drew;
    std::vector<std::pair<const char*, texture_fault>> faults = {{"an invalid texture (valid false)", texture_fault::invalid},
                                                                 {"a texture without a GL name", texture_fault::nameless}};
    if (context.strictness() >= 5)
        faults.emplace_back("a texture naming a deleted GL texture", texture_fault::deleted);
    int texture_inputs = 0;
    for (std::uint32_t i = 0; i < inputs.params.used_count(); ++i) {
        qel_module_param_abs* param = inputs.params[i];
        // The overload for qel_param_texture is the better match for a texture parameter, and the
        // generic one takes the rest. The generic one spells out its return type because a bare
        // nullptr would give it another type than the first.
        auto* texture_param = qel_visit_param(*param, qel_param_overloads{[](qel_param_texture& t) { return &t; },
                                                                          [](auto&) -> qel_param_texture* { return nullptr; }});
        if (texture_param == nullptr)
            continue;
        ++texture_inputs;
        // A copy of the value, not a reference to it, because set_value below replaces what the
        // parameter holds and this is what gets put back.
        const qel_texture valid = *texture_param->current_value();
        const std::string name = qel_printable(qel_to_string(param->name));
        for (const auto& [fault_name, fault] : faults) {
            const std::string what = name + " given " + fault_name;
            // Stays 0 for the other two faults, which is how the clean-up after the frames knows
            // there is no name to delete.
            GLuint deleted = 0;
            qel_texture handle = valid;
            switch (fault) {
            case texture_fault::invalid: handle.valid = false; break;
            case texture_fault::nameless: handle = qel_texture(0, qel_gl_texture_2d); break;
            case texture_fault::deleted:
                glGenTextures(1, &deleted);
                // glGenTextures only reserves a name; the first bind makes the texture object.
                // Without this bind the name would never have stood for a texture, and the fault
                // would not be a deleted one.
                glBindTexture(GL_TEXTURE_2D, deleted);
                glBindTexture(GL_TEXTURE_2D, 0);
                glDeleteTextures(1, &deleted);
                handle = qel_texture(deleted, qel_gl_texture_2d);
                break;
            }
            texture_param->set_value(handle, 0);
            // The second frame runs with the same faulty handle, so it also meets whatever the
            // module stored or left bound while handling the first.
            for (const char* which : {"", ", second frame"}) {
                qel_checked_frame(context, m, what + which);
            }
            // Binding a deleted name may bring it back as a new texture; it is the host's to delete.
            if (deleted != 0)
                glDeleteTextures(1, &deleted);
            // Has to come before the next fault and the next input; otherwise a later frame would
            // run with two faults and its message would name only one.
            texture_param->set_value(valid, 0);
            const bool drew = qel_checked_frame(context, m, "valid textures again after " + what).drew;
            if (draws_normally && !drew)
                context.fail("the module no longer draws with valid textures after " + what);
        }
    }
    if (texture_inputs == 0) {
        context.pass("the module has no texture inputs");
        return;
    }
    context.pass(std::to_string(texture_inputs) + " texture input" + (texture_inputs == 1 ? "" : "s") + ", "
                 + std::to_string(faults.size()) + " faulty textures each, two frames each and a valid frame after");
}

// Counts pixels, not bytes: four bytes make a pixel, and one differing byte is enough. {1,2,3,4,
// 5,6,7,8} against {1,2,3,9, 0,0,0,8} differs in four bytes but gives 2. Only pixels whole in both
// vectors are compared, so an empty vector gives 0 and a longer one's extra pixels go uncounted.
long pixels_differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    long differing = 0;
    for (std::size_t p = 0; p + 3 < a.size() && p + 3 < b.size(); p += 4)
        differing += (a[p] != b[p] || a[p + 1] != b[p + 1] || a[p + 2] != b[p + 2] || a[p + 3] != b[p + 3]) ? 1 : 0;
    return differing;
}

struct picture_size {
    int width;
    int height;
};

// Wide and tall, a single pixel, odd sides; from strictness 5 a large one.
const picture_size other_sizes[] = {{96, 32}, {32, 96}, {1, 1}, {320, 180}, {17, 243}, {1280, 720}};
// Counts the leading entries of other_sizes that run at every strictness, leaving out the large
// last one. A new size placed before that one needs this number raised with it.
constexpr std::size_t other_sizes_always = 5;

std::string size_text(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

// Draws every input set at the own size and keeps the pictures, goes through the other sizes at
// the first set alone, then draws every set at the own size again and compares. Losing the ability
// to draw is a failure; a changed picture is only a warning.
void check_sizes(qel_check_context& context)
{
    const int side = context.settings().frame_size;
    auto m = qel_prepare_module(context, side);
    // Taken right after the preparation, while the host's own target is still bound, since the
    // loop over the sizes binds others and this is the way back.
    const qel_bound_target own = qel_bound_target::current();
    const std::string own_size = size_text(side, side);
    // The pictures at the own size are compared over the values the inputs take, before the
    // other sizes and after them.
    const std::vector<qel_float_input> floats = qel_float_inputs(*m.session);
    // The first set has to exist, as sets.front() is what the frames at other sizes use and what
    // the inputs are left at.
    const std::vector<qel_input_set> sets =
        qel_picture_input_sets(floats, context.settings().seed, context.scaled(1, 2, 4), context.scaled(1, 2, 4));
    // This and drew run parallel to sets: entry s belongs to sets[s] in both passes over the own
    // size.
    std::vector<std::vector<std::uint8_t>> first(sets.size());
    std::vector<bool> drew(sets.size());
    for (std::size_t s = 0; s < sets.size(); ++s) {
        qel_apply_input_set(floats, sets[s]);
        drew[s] = qel_checked_frame(context, m, "a frame at " + own_size + " at " + sets[s].label).drew;
        // Read before the next set is drawn, since that frame replaces the picture.
        m.gl->read_pixels(first[s]);
    }
    // One fixed set for all the other sizes leaves the size as the only thing that changes between
    // those frames.
    qel_apply_input_set(floats, sets.front());
    const std::size_t count = context.strictness() >= 5 ? std::size(other_sizes) : other_sizes_always;
    std::string previous = own_size, covered = own_size;
    for (std::size_t i = 0; i < count; ++i) {
        const picture_size size = other_sizes[i];
        const std::string now = size_text(size.width, size.height);
        context.step("a framebuffer of " + now);
        // A render run's own target, bound with the viewport its size.
        std::optional<qel_frame_targets> target;
        // Only making and binding the target stand inside the try. The frames are drawn after it,
        // so a qel_failure from one of them is not mistaken for a framebuffer that cannot be had.
        try {
            target.emplace(size.width, size.height, 1);
            target->draw_into(0);
        } catch (const qel_failure&) {
            // Moving on here leaves covered and previous as they were, so the final text lists
            // only sizes that were drawn, and the next label names the size that really came
            // before.
            context.detail("no framebuffer of " + now + " here: not drawn");
            continue;
        }
        // The first frame meets the size change, the second repeats the size. With an own size of
        // 64x64 the labels read "first frame at 96x32 (after 64x64)", then "second frame at 96x32
        // (after 96x32)".
        for (const char* which : {"first", "second"}) {
            qel_checked_frame(context, m, std::string("the ") + which + " frame at " + now + " (after " + previous + ")");
            previous = now;
        }
        covered += ", " + now;
        // Bound while target still exists. The optional is destroyed at the end of this round, and
        // by then its framebuffer should no longer be the one in use.
        own.bind();
    }
    // Needed besides the bind in the loop, because a size that ended in the catch skipped that
    // one, perhaps after its target was partly set up.
    own.bind();
    std::vector<std::uint8_t> last;
    std::string differ_at;
    long differing_first = 0;
    int differing_sets = 0;
    for (std::size_t s = 0; s < sets.size(); ++s) {
        // Same sets in the same order as the first pass, so picture s is compared with the one
        // drawn from equal inputs.
        qel_apply_input_set(floats, sets[s]);
        const bool drew_again = qel_checked_frame(context, m, "a frame at " + own_size + " again (after " + previous + ") at "
                                                              + sets[s].label).drew;
        previous = own_size;
        m.gl->read_pixels(last);
        if (drew[s] && !drew_again)
            context.fail("the module drew at " + own_size + " at " + sets[s].label
                         + " but no longer after frames at other sizes");
        if (const long differing = pixels_differing(first[s], last); differing > 0) {
            // The post-increment lets only the first differing set fill differ_at and
            // differing_first for the warning. With 3 differing sets it names the first and adds
            // "and at 2 more sets of values"; each set's own count goes to the details.
            if (differing_sets++ == 0) {
                differ_at = sets[s].label;
                differing_first = differing;
            }
            context.detail("at " + sets[s].label + ": " + std::to_string(differing) + " of "
                           + std::to_string(long(side) * side) + " pixels differ");
        }
    }
    qel_apply_input_set(floats, sets.front());
    if (differing_sets > 0)
        context.warn("after frames at other sizes, the frame at " + own_size + " differs from the first one at the same "
                     "inputs: " + std::to_string(differing_first) + " of " + std::to_string(long(side) * side)
                     + " pixels at " + differ_at
                     + (differing_sets > 1 ? " and at " + std::to_string(differing_sets - 1) + " more sets of values" : ""));
    context.pass("two frames at each of " + covered + ", then " + own_size + " again, the size changed between frames: "
                 "no GL error, stacks balanced, and the last frames are the first ones"
                 + (sets.size() == 1 ? std::string(", at the inputs' first values")
                                     : ", at each of " + std::to_string(sets.size())
                                           + " sets of values (the first values, draws from --seed "
                                           + std::to_string(context.settings().seed) + ", a run of position)"));
}

// Draws all frames from one seeded sequence and puts the seed and frame number into each frame's
// label, so a failing frame can be reached again by a run with the same seed and at least as many
// frames.
void check_random_inputs(qel_check_context& context)
{
    auto m = qel_prepare_module(context, context.settings().frame_size);
    const std::uint64_t seed = context.settings().seed;
    const std::string rerun = "--seed " + std::to_string(seed);
    const bool draws_normally = qel_checked_frame(context, m, "a frame at the inputs' first values").drew;
    // Gathered before any new value is set, because each entry's first member is what the inputs
    // are given back at the end.
    const std::vector<qel_float_input> floats = qel_float_inputs(*m.session);
    if (floats.empty()) {
        context.pass("the module has no float inputs");
        return;
    }
    // One generator for the whole run. Made inside the loop it would start from the seed again,
    // and every frame would get the same values.
    qel_seeded_values values(seed);
    const long frames = context.scaled(20, 200, 2000);
    long drawn = 0;
    for (long frame = 1; frame <= frames; ++frame) {
        const qel_input_set set = qel_random_input_set(values, floats);
        qel_apply_input_set(floats, set);
        drawn += qel_checked_frame(context, m, "frame " + std::to_string(frame) + " of " + rerun + ": " + set.label).drew;
    }
    for (const qel_float_input& input : floats)
        qel_set_float_values(input.param, input.first);
    // The && means this closing frame is drawn only if the module drew at the start; for one that
    // did not, the inputs are put back and no further frame follows.
    if (draws_normally && !qel_checked_frame(context, m, "back at the first values after " + rerun).drew)
        context.fail("the module no longer draws at its inputs' first values after " + std::to_string(frames)
                     + " frames of new values (" + rerun + ")");
    context.pass(std::to_string(frames) + " frames, each with every float input at a new value, " + std::to_string(drawn)
                 + " drawn, then its first values again (" + rerun + ")");
}

// Compares two snapshots, one taken inside the frame just before begin_render and one after the
// frame has returned, so state the host sets up earlier in the frame does not count as a change.
void check_state_left_behind(qel_check_context& context)
{
    auto m = qel_prepare_module(context, context.settings().frame_size);
    // Read where the frame starts, after the host's own state and the clear.
    qel_gl_state_snapshot before;
    qel_frame_hooks hooks;
    // The hook fills before by reference while qel_checked_frame runs, so before has to be
    // declared outside it and outlive the call. Until the hook has run it holds only its default
    // contents.
    hooks.before_begin_render = [&before] { before = qel_gl_state_snapshot::read(); };
    qel_checked_frame(context, m, "a frame at the inputs' first values", hooks);
    const std::vector<std::string> changes = qel_gl_state_snapshot::read().changes_since(before);
    if (changes.empty()) {
        context.pass("the frame leaves the GL state as it found it");
        return;
    }
    for (const std::string& change : changes)
        context.detail(change);
    std::string first_few;
    // The warning quotes at most three changes, and the details list them all. Five changes give
    // "5 pieces", three of them joined by "; " and a closing "; ...".
    for (std::size_t i = 0; i < changes.size() && i < 3; ++i)
        first_few += (i ? "; " : "") + changes[i];
    context.warn("the frame leaves " + std::to_string(changes.size()) + " piece" + (changes.size() == 1 ? "" : "s")
                 + " of GL state changed: " + first_few + (changes.size() > 3 ? "; ..." : ""));
    context.done();
}

} // namespace

// The number in an entry is the strictness the test starts from, and the closing string names the
// test it rests on, so a renamed test has to be renamed there too. Steps up within a test, such as
// the deleted texture from 5, are decided in its function, not here.
std::vector<qel_check_test> qel_frame_checks()
{
    return {
        {"frames.at_defaults",
         "frames at the inputs' first values: no GL error after begin_render or end_render, stacks as deep, "
         "render_out 0 or 1 and nothing left pushed when 0", 1, true, check_at_defaults, "preparation.prepare"},
        {"frames.float_extremes",
         "each float input at NaN, the infinities, the float extremes (and from strictness 5 more values), each "
         "followed by a frame at its first value, which must draw again", 2, true, check_float_extremes, "frames.at_defaults"},
        {"frames.texture_inputs",
         "each texture input invalid, without a GL name (and from 5 naming a deleted texture), then valid again", 3,
         true, check_texture_inputs, "frames.at_defaults"},
        {"frames.sizes",
         "two frames at each of several picture sizes (wide, tall, 1x1, odd; from 5 also 1280x720), the size changed "
         "between frames, then the first size again, which must draw the first picture (else a warning)", 2, true,
         check_sizes, "frames.at_defaults"},
        {"frames.random_inputs",
         "20 to 2000 frames, each with every float input at a new value from the run's seed (--seed; the seed is "
         "printed and named in a failure), then the first values, which must draw again", 2, true, check_random_inputs,
         "frames.at_defaults"},
        {"frames.state_left_behind",
         "the GL state after a frame against the state before it; each change listed (a warning, not a failure)", 2,
         true, check_state_left_behind, "frames.at_defaults"},
    };
}
