// SPDX-License-Identifier: MIT
#include "qel_spline_path.h"

#include "qel_random.h"

#include <cmath>

namespace {

constexpr double rise_per_point = 1.9;
constexpr float one_sixth = 0.16666667f;

// A draw in 0..32767 mapped to [-1, 1]; 32767 so that both ends are reachable.
double unit_draw(qel_random& draws)
{
    return 2.0 * (double(draws.draw()) / double(qel_random_max)) - 1.0;
}

// Truncation toward zero, clamped into the 32-bit range; a NaN counts as segment 0.
std::int32_t segment_of(float position)
{
    if (std::isnan(position))
        return 0;
    if (position >= 2147483648.0f)
        return INT32_MAX;
    if (position < -2147483648.0f)
        return INT32_MIN;
    return std::int32_t(position);
}

} // namespace

void qel_spline_path::randomize(qel_random& draws)
{
    for (int i = 0; i < points_per_randomize; ++i) {
        // The draws go to z, then y, then x: with a given seed this order fixes the path.
        const float z = float(unit_draw(draws) * 4.0);
        const float y = float(unit_draw(draws) + rise_per_point * double(i));
        const float x = float(unit_draw(draws) * 4.0);
        control_points.push(qel_vec3(x, y, z));
    }
    p0 = control_points[0];
    p1 = control_points[1];
    p2 = control_points[2];
    p3 = control_points[3];
}

void qel_spline_path::load_segment(std::int32_t segment)
{
    const std::int64_t n = control_points.used_count();
    if (n == 0)
        return;
    loaded_segment = segment;
    qel_vec3* working[4] = {&p0, &p1, &p2, &p3};
    for (int k = 0; k < 4; ++k) {
        const std::int64_t index = ((std::int64_t(segment) + k) % n + n) % n;
        *working[k] = control_points[std::uint32_t(index)];
    }
}

void qel_spline_path::seek(float position)
{
    const std::int32_t segment = segment_of(position);
    if (segment != loaded_segment)
        load_segment(segment);
    current_position = position;
    // Exact in float for every position within the 32-bit range.
    local_t = float(double(position) - double(segment));
}

void qel_spline_path::advance(float delta)
{
    seek(current_position + delta);
}

qel_vec3 qel_spline_path::evaluate() const
{
    const float t = local_t;
    const float t2 = t * t;
    const float t3 = t2 * t;
    const double dt = t, dt2 = t2, dt3 = t3;
    const float b0 = float(((1.0 - 3.0 * dt) + 3.0 * dt2) - dt3);
    const float b1 = float((4.0 - 6.0 * dt2) + 3.0 * dt3);
    const float b2 = float(((3.0 * dt + 1.0) + 3.0 * dt2) - 3.0 * dt3);
    const float b3 = t3;
    const qel_vec3 s = p0.scale(b0).add(p1.scale(b1)).add(p2.scale(b2)).add(p3.scale(b3));
    return s.scale(one_sixth);
}
