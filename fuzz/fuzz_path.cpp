// SPDX-License-Identifier: MIT
// qel_spline_path with arbitrary floats: a path of none, 250 or 500 points from any seed, then
// any sequence of seek, advance and evaluate with any bit pattern (NaNs, infinities, values
// beyond the 32-bit range). Checked after every step against the rules restated here: the
// segment is the position truncated and clamped into the 32-bit range (NaN: 0), local_t is the
// exact difference, the working points are the control points of the segment taken modulo
// their number, advance is a seek to the rounded sum, and within the range where the curve is
// a blend of its points, evaluate gives a finite point inside their bounds.
#include "fuzz_input.h"
#include "qel_random.h"
#include "qel_spline_path.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

std::int32_t expected_segment(float position)
{
    if (std::isnan(position))
        return 0;
    if (position >= 2147483648.0f)
        return std::numeric_limits<std::int32_t>::max();
    if (position < -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    return std::int32_t(position);
}

// Bit for bit, but any NaN matches any NaN: which operand's payload an addition keeps is the
// compiler's choice.
bool same_bits(float a, float b)
{
    if (std::isnan(a) && std::isnan(b))
        return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool same_point(const qel_vec3& a, const qel_vec3& b)
{
    return same_bits(a.x, b.x) && same_bits(a.y, b.y) && same_bits(a.z, b.z);
}

// The path's state after seek(position), given the segment it had loaded before.
void check_seek(const qel_spline_path& path, float position, std::int32_t loaded_before)
{
    const std::int64_t n = path.control_points.used_count();
    const std::int32_t segment = expected_segment(position);
    FUZZ_CHECK(same_bits(path.current_position, position));
    FUZZ_CHECK(same_bits(path.local_t, float(double(position) - double(segment))));
    if (n == 0) {
        // Nothing to load: the segment stays and the working points stay zero.
        FUZZ_CHECK(path.loaded_segment == loaded_before);
        return;
    }
    FUZZ_CHECK(path.loaded_segment == segment);
    const qel_vec3* working[4] = {&path.p0, &path.p1, &path.p2, &path.p3};
    for (int k = 0; k < 4; ++k) {
        const std::int64_t index = ((std::int64_t(segment) + k) % n + n) % n;
        FUZZ_CHECK(same_point(*working[k], path.control_points.storage[index]));
    }
}

// For t in [0, 1] the weights are non-negative and sum to 6, so the point lies within the
// bounds of the four working points (with room for float rounding).
void check_evaluate(const qel_spline_path& path)
{
    const qel_vec3 point = path.evaluate();
    const float t = path.local_t;
    if (!(t >= 0.0f && t <= 1.0f))
        return;
    const qel_vec3* working[4] = {&path.p0, &path.p1, &path.p2, &path.p3};
    const auto within = [&](float value, float qel_vec3::*axis) {
        float low = working[0]->*axis, high = low;
        for (const qel_vec3* p : working) {
            low = std::fmin(low, p->*axis);
            high = std::fmax(high, p->*axis);
        }
        const float slack = 1e-4f * (1.0f + std::fabs(low) + std::fabs(high));
        return std::isfinite(value) && value >= low - slack && value <= high + slack;
    };
    FUZZ_CHECK(within(point.x, &qel_vec3::x));
    FUZZ_CHECK(within(point.y, &qel_vec3::y));
    FUZZ_CHECK(within(point.z, &qel_vec3::z));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz_input in(data, size);
    qel_spline_path path;
    const std::uint8_t shape = in.byte();
    qel_random draws(in.u32());
    for (int i = 0; i < shape % 3; ++i)
        path.randomize(draws);
    FUZZ_CHECK(path.control_points.used_count() == std::uint32_t(250 * (shape % 3)));

    while (!in.empty()) {
        const std::int32_t loaded_before = path.loaded_segment;
        switch (in.byte() % 3) {
        case 0: {
            const float position = in.any_float();
            path.seek(position);
            check_seek(path, position, loaded_before);
            break;
        }
        case 1: {
            const float delta = in.any_float();
            const float target = float(path.current_position + delta);
            path.advance(delta);
            check_seek(path, target, loaded_before);
            break;
        }
        case 2:
            check_evaluate(path);
            break;
        }
    }
    return 0;
}
