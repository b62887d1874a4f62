// frames: single frames as a host runs them, at the inputs' first values, with float inputs at
// extreme values, with texture inputs that are valid, invalid, without a GL name or naming a
// deleted texture; and the GL state a frame leaves behind.
#include "check/check_catalogue.h"
#include "check/gl_state_snapshot.h"
#include "check/module_driver.h"

#include "loading/text_string.h"

#include <GL/gl.h>

#include <cmath>
#include <limits>

namespace {

struct named_value {
    const char* name;
    float value;
};

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float quiet_nan = std::numeric_limits<float>::quiet_NaN();

// The values a float input is driven to, the first five at every strictness that runs the check.
const named_value extremes[] = {
    {"nan", quiet_nan},
    {"infinity", infinity},
    {"-infinity", -infinity},
    {"the largest float", std::numeric_limits<float>::max()},
    {"the lowest float", std::numeric_limits<float>::lowest()},
    {"-nan", -quiet_nan},
    {"-1e30", -1e30f},
    {"1e30", 1e30f},
    {"1e9", 1e9f},
    {"-1", -1.0f},
    {"0", 0.0f},
    {"-0", -0.0f},
    {"1", 1.0f},
    {"the smallest subnormal", std::numeric_limits<float>::denorm_min()},
};
// Counts from the top of the table, so the order there decides what runs: below strictness 5 the
// values from "nan" to "the lowest float", from 5 on all 14.
constexpr std::size_t extremes_always = 5;

// Runs several frames at the first values and looks at whether any of them drew. The other checks
// here name this one as their need, so a module that fails it is not put through them.
void check_at_defaults(qel_check_context& context)
{
    auto m = qel_prepare_module(context, context.settings().frame_size);
    // Strictness 1 gives 2 frames, 3 gives 3, 5 gives 5, 7 gives 15 and 10 gives 30.
    const long frames = context.scaled(2, 5, 30);
    long drawn = 0;
    for (long frame = 1; frame <= frames; ++frame) {
        qel_clear_frame();
        drawn += qel_checked_frame(context, *m.session, "frame " + std::to_string(frame) + " at the inputs' first values").drew;
    }
    // One drawn frame is enough to avoid the warning. After it, pass() below does not replace the
    // message but sends its figures as a detail.
    if (drawn == 0)
        context.warn("render_out said not drawn in each of " + std::to_string(frames)
                     + " frames at the inputs' first values with valid textures");
    context.pass(std::to_string(frames) + " frames, " + std::to_string(drawn) + " drawn; no GL error, stacks balanced");
}

// Drives one float input at a time, the others staying at their first values, and goes back to the
// first value after each extreme. Whether the frame at the extreme draws is not judged; what
// counts is that the module draws again afterwards.
void check_float_extremes(qel_check_context& context)
{
    auto m = qel_prepare_module(context, context.settings().frame_size);
    qel_param_list& inputs = m.session->inputs();
    const std::size_t value_count = context.strictness() >= 5 ? std::size(extremes) : extremes_always;
    qel_clear_frame();
    // The measure for the later frames: a module that does not draw even here is not failed for
    // not drawing after an extreme.
    const bool draws_normally = qel_checked_frame(context, *m.session, "a frame at the inputs' first values").drew;
    int float_inputs = 0;
    for (std::uint32_t i = 0; i < inputs.params.used_count(); ++i) {
        qel_module_param_abs* param = inputs.params[i];
        // An arity of 0 marks a parameter that is not a float input; it is passed over and not
        // counted.
        if (qel_float_arity(param) == 0)
            continue;
        ++float_inputs;
        const std::string name = qel_printable(qel_to_string(param->name));
        // Must be read before the loop sets anything, as it is the only copy of the values to go
        // back to.
        const std::vector<float> first = qel_float_values(param);
        // Each value takes two frames when there is a first value to go back to, so 14 values make
        // 28 frames for one input.
        for (std::size_t v = 0; v < value_count; ++v) {
            const std::string what = name + " = " + extremes[v].name;
            qel_set_float_input(param, extremes[v].value);
            qel_clear_frame();
            qel_checked_frame(context, *m.session, what);
            if (first.empty())
                continue;   // nothing to go back to
            qel_set_float_values(param, first);
            qel_clear_frame();
            const bool drew = qel_checked_frame(context, *m.session, "back at its first value after " + what).drew;
            // fail() throws, so the first input that does not recover ends the check and later
            // inputs are not tried.
            if (draws_normally && !drew)
                context.fail("the module no longer draws at " + name + "'s first value after " + what);
        }
    }
    // By now the frame at the first values has run, so a module without float inputs has still
    // been through one checked frame.
    if (float_inputs == 0) {
        context.pass("the module has no float inputs");
        return;
    }
    context.pass(std::to_string(float_inputs) + " float input" + (float_inputs == 1 ? "" : "s") + " at "
                 + std::to_string(value_count) + " values each, each followed by a frame at its first value");
}

enum class texture_fault { invalid, nameless, deleted };

// Works as check_float_extremes does, with broken texture handles in place of extreme values: one
// input is made faulty, frames run, the valid handle returns and the module must draw again if it
// drew at the start.
void check_texture_inputs(qel_check_context& context)
{
    auto m = qel_prepare_module(context, context.settings().frame_size);
    qel_param_list& inputs = m.session->inputs();
    qel_clear_frame();
    const bool draws_normally = qel_checked_frame(context, *m.session, "a frame with valid textures").drew;
    std::vector<std::pair<const char*, texture_fault>> faults = {{"an invalid texture (valid false)", texture_fault::invalid},
                                                                 {"a texture without a GL name", texture_fault::nameless}};
    // Below strictness 5, two faults of three frames each make 6 frames for an input; with this
    // third fault there are 9.
    if (context.strictness() >= 5)
        faults.emplace_back("a texture naming a deleted GL texture", texture_fault::deleted);
    int texture_inputs = 0;
    for (std::uint32_t i = 0; i < inputs.params.used_count(); ++i) {
        qel_module_param_abs* param = inputs.params[i];
        if (param->type_code != param_texture)
            continue;
        ++texture_inputs;
        auto* texture_param = static_cast<qel_param_texture*>(param);
        // A copy, taken before any fault is set: the faulty handle starts from it and the input
        // goes back to it.
        const qel_texture valid = *texture_param->current_value();
        const std::string name = qel_printable(qel_to_string(param->name));
        for (const auto& [fault_name, fault] : faults) {
            const std::string what = name + " given " + fault_name;
            GLuint deleted = 0;
            qel_texture handle = valid;
            switch (fault) {
            // The GL name stays the good one, so the flag alone tells the module not to use the
            // texture.
            case texture_fault::invalid: handle.valid = false; break;
            case texture_fault::nameless: handle = qel_texture(0, qel_gl_texture_2d); break;
            case texture_fault::deleted:
                // glGenTextures only reserves a name; the first bind makes the texture. Unbinding
                // and deleting it then leaves a name that did belong to a texture and no longer
                // does.
                glGenTextures(1, &deleted);
                glBindTexture(GL_TEXTURE_2D, deleted);
                glBindTexture(GL_TEXTURE_2D, 0);
                glDeleteTextures(1, &deleted);
                handle = qel_texture(deleted, qel_gl_texture_2d);
                break;
            }
            texture_param->set_value(handle, 0);
            // The fault stays in place for two frames, since what the first one leaves in the
            // module may show only in the second.
            for (const char* which : {"", ", second frame"}) {
                qel_clear_frame();
                qel_checked_frame(context, *m.session, what + which);
            }
            // Binding a deleted name may bring it back as a new texture; it is the host's to delete.
            if (deleted != 0)
                glDeleteTextures(1, &deleted);
            // Put back before the next fault, so that only one input is faulty at a time and the
            // frame below runs with valid textures throughout.
            texture_param->set_value(valid, 0);
            qel_clear_frame();
            const bool drew = qel_checked_frame(context, *m.session, "valid textures again after " + what).drew;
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

void check_state_left_behind(qel_check_context& context)
{
    auto m = qel_prepare_module(context, context.settings().frame_size);
    qel_clear_frame();
    // Read after the clear, so that nothing qel_clear_frame changes is laid to the module. Only
    // the frame may come between the two snapshots.
    const qel_gl_state_snapshot before = qel_gl_state_snapshot::read();
    qel_checked_frame(context, *m.session, "a frame at the inputs' first values");
    const std::vector<std::string> changes = qel_gl_state_snapshot::read().changes_since(before);
    if (changes.empty()) {
        context.pass("the frame leaves the GL state as it found it");
        return;
    }
    // Every change goes out as a detail, while the warning names three at most: with 5 changes it
    // says "5 pieces", lists the first three and ends in "; ...".
    for (const std::string& change : changes)
        context.detail(change);
    std::string first_few;
    for (std::size_t i = 0; i < changes.size() && i < 3; ++i)
        first_few += (i ? "; " : "") + changes[i];
    context.warn("the frame leaves " + std::to_string(changes.size()) + " piece" + (changes.size() == 1 ? "" : "s")
                 + " of GL state changed: " + first_few + (changes.size() > 3 ? "; ..." : ""));
    context.done();
}

} // namespace

std::vector<qel_check_test> qel_frame_checks()
{
    // frames.at_defaults stands first because the other three need it. The last field must match
    // the needed test's name exactly, as qel_run_check_plan looks failures up by name; rename both
    // together.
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
        {"frames.state_left_behind",
         "the GL state after a frame against the state before it; each change listed (a warning, not a failure)", 2,
         true, check_state_left_behind, "frames.at_defaults"},
    };
}
