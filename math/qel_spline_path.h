// SPDX-License-Identifier: MIT
// qel_spline_path: a uniform cubic B-spline through pseudo-random control points.
//
// Positions are measured in segments: segment k covers k <= position < k + 1 and is shaped by
// control points k .. k+3, indices taken modulo the number of points, so the path wraps. The
// four points of the current segment are cached in p0..p3; evaluate reads only them and
// local_t, and a seek within the same segment copies nothing.
//
// Every finite position is defined: segments below zero take the mathematical modulo (segment
// -1 loads points n-1, 0, 1, 2), and positions beyond the 32-bit range are clamped to it
// before the conversion. A seek on a path without control points loads nothing.
#pragma once

#include "qel_array.h"
#include "qel_random.h"
#include "qel_vec3.h"

#include <cstdint>

class qel_spline_path {
public:
    float local_t = 0.0f;            // position minus segment
    float current_position = 0.0f;   // as last given to seek
    qel_vec3 p0, p1, p2, p3;         // control points of loaded_segment
    std::int32_t loaded_segment = 0;
    qel_array<qel_vec3> control_points;

    qel_spline_path() = default;
    qel_spline_path(const qel_spline_path&) = delete;
    qel_spline_path& operator=(const qel_spline_path&) = delete;

    static constexpr int points_per_randomize = 250;

    // Appends 250 points drawn from `draws` (the caller's generator, seeded by it) and loads
    // points 0..3 into p0..p3. Position, local_t and loaded_segment are left as they are.
    void randomize(qel_random& draws);
    void seek(float position);
    // seek(float(current_position + delta)).
    void advance(float delta);
    // The point of the current segment at local_t.
    qel_vec3 evaluate() const;

private:
    void load_segment(std::int32_t segment);
};
