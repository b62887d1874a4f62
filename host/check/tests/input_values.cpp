// SPDX-License-Identifier: MIT
#include "check/tests/input_values.h"

#include "check/tests/module_driver.h"
#include "loading/text_string.h"

#include <iterator>
#include <limits>

namespace {

// Chooses the float values a module is driven with, from a table of extremes and a seeded
// generator. qel_float_inputs records the inputs with their present values, and the order of that
// list is then the order in which values are drawn, kept in a set and written back by
// qel_apply_input_set. The functions share no state but the generator handed to them, whose
// position decides what is drawn next.
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float quiet_nan = std::numeric_limits<float>::quiet_NaN();

// The first five entries are the ones qel_extremes_always counts, so their places matter. So does
// the length: qel_seeded_values::value picks by remainder over these 14 entries, and an added or
// moved one changes what a known seed draws.
const qel_named_value extremes[] = {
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

constexpr char position_input[] = "position";
// How far an animated run of position goes a frame: the tunnel's default flight's step at
// 30 frames a second, near enough, and far from a whole turn of anything periodic.
constexpr float position_step = 0.5f;

std::string values_text(const std::vector<float>& values)
{
    std::string text;
    for (const float v : values)
        text += (text.empty() ? "" : " ") + qel_float_text(v);
    return values.size() > 1 ? "(" + text + ")" : text;
}

} // namespace

std::span<const qel_named_value> qel_extreme_values()
{
    return extremes;
}

std::uint64_t qel_seeded_values::next()
{
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

float qel_seeded_values::value()
{
    const std::uint64_t r = next();
    // The top 53 bits fit a double exactly, so unit lies in [0, 1). One next() call serves both
    // the choice and the value: r = 1281 gives case 1, 1281 >> 8 is 5, and 5 % 7 - 3 makes 2.
    const double unit = double(r >> 11) * 0x1.0p-53;
    switch (r % 10) {
    case 0: return extremes[(r >> 8) % std::size(extremes)].value;
    case 1: return float(int((r >> 8) % 7) - 3);
    case 2: return float((unit * 2.0 - 1.0) * 1e4);
    default: return float((unit * 2.0 - 1.0) * 10.0);
    }
}

// Call it before setting inputs: `first` takes whatever values they hold at that moment.
std::vector<qel_float_input> qel_float_inputs(qel_module_session& session)
{
    std::vector<qel_float_input> found;
    qel_param_list& inputs = session.inputs();
    for (std::uint32_t i = 0; i < inputs.params.used_count(); ++i)
        if (qel_float_arity(inputs.params[i]) > 0)
            found.push_back({inputs.params[i], qel_printable(qel_to_string(inputs.params[i]->name)),
                             qel_float_values(inputs.params[i])});
    return found;
}

qel_input_set qel_random_input_set(qel_seeded_values& values, const std::vector<qel_float_input>& inputs)
{
    qel_input_set set;
    // Drawn input by input and component by component; another order would give the same seed
    // other pictures.
    for (const qel_float_input& input : inputs) {
        std::vector<float> now(std::size_t(qel_float_arity(input.param)));
        for (float& v : now)
            v = values.value();
        set.label += (set.label.empty() ? "" : ", ") + input.name + " = " + values_text(now);
        set.values.push_back(std::move(now));
    }
    return set;
}

std::vector<qel_input_set> qel_picture_input_sets(const std::vector<qel_float_input>& inputs, std::uint64_t seed,
                                                  long draws, long steps)
{
    std::vector<qel_input_set> sets;
    qel_input_set first{"the inputs' first values", {}};
    for (const qel_float_input& input : inputs)
        first.values.push_back(input.first);
    sets.push_back(first);
    if (inputs.empty())
        return sets;
    qel_seeded_values values(seed);
    for (long frame = 1; frame <= draws; ++frame) {
        qel_input_set set = qel_random_input_set(values, inputs);
        set.label = "frame " + std::to_string(frame) + " of --seed " + std::to_string(seed) + ": " + set.label;
        sets.push_back(std::move(set));
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // Only a single float with a value is animated; a float3 of this name, or an input created
        // without a value, has another size.
        if (inputs[i].name != position_input || inputs[i].first.size() != 1)
            continue;
        for (long step = 1; step <= steps; ++step) {
            qel_input_set set = first;
            // Worked out from the first value, not summed up: from 1, step 3 gives 2.5, labelled
            // frame 4, since frame 1 is the first value itself.
            set.values[i] = {inputs[i].first[0] + position_step * float(step)};
            set.label = "position = " + qel_float_text(set.values[i][0]) + " (frame " + std::to_string(step + 1)
                + " of a run from " + qel_float_text(inputs[i].first[0]) + ")";
            sets.push_back(std::move(set));
        }
    }
    return sets;
}

void qel_apply_input_set(const std::vector<qel_float_input>& inputs, const qel_input_set& set)
{
    for (std::size_t i = 0; i < inputs.size() && i < set.values.size(); ++i)
        if (!set.values[i].empty())
            qel_set_float_values(inputs[i].param, set.values[i]);
}
