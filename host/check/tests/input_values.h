// SPDX-License-Identifier: MIT
// The values a check gives a module's float inputs: the extreme values, the run's seeded
// generator and the draws frames.random_inputs makes from it, and the sets of values a test that
// compares pictures draws the module over (the first values, the seeded draws, an animated run
// of position), each named for messages.
//
// Thread: the check's. Throws: nothing of its own.
#pragma once

#include "loading/module_session.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct qel_named_value {
    const char* name;
    float value;
};

// NaN, the infinities, the float extremes and more; the first qel_extremes_always are tried at
// every strictness.
std::span<const qel_named_value> qel_extreme_values();
constexpr std::size_t qel_extremes_always = 5;

// The run's generator (splitmix64): the same values from the same seed on every machine.
class qel_seeded_values {
public:
    explicit qel_seeded_values(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next();
    // Mostly ordinary values, some large, some integers, now and then an extreme one.
    float value();

private:
    std::uint64_t state_;
};

// A float, float3 or float4 input of the module, with the values it was created with.
struct qel_float_input {
    qel_module_param_abs* param;
    std::string name;            // printable
    std::vector<float> first;    // empty when it was created without a value
};
std::vector<qel_float_input> qel_float_inputs(qel_module_session& session);

// Values for every float input (in the order of qel_float_inputs), and how messages name them.
struct qel_input_set {
    std::string label;                     // "the inputs' first values", "position = 1.5", ...
    std::vector<std::vector<float>> values;   // one per input; empty: leave it as it is
};

// The next frame's draws of frames.random_inputs: every component of every input, in order;
// the label lists them ("a = 1.5, b = (1 2 3)").
qel_input_set qel_random_input_set(qel_seeded_values& values, const std::vector<qel_float_input>& inputs);

// The sets a picture is compared over: the first values; `draws` frames of the seeded draws
// (those frames.random_inputs starts with at `seed`); `steps` frames of an animated run of
// `position` from its first value, half a unit a frame, the other inputs at their first values.
std::vector<qel_input_set> qel_picture_input_sets(const std::vector<qel_float_input>& inputs, std::uint64_t seed,
                                                  long draws, long steps);

// Sets the inputs to a set's values.
void qel_apply_input_set(const std::vector<qel_float_input>& inputs, const qel_input_set& set);
