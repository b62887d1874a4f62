// SPDX-License-Identifier: MIT
// Reference models the tunnel tests compare the module against, written from the rules of the
// path, the mesh and the camera rather than from the module's code. Vectors are plain
// triples; the float arithmetic is spelled out here and uses no operation of the math kit.
#pragma once

#include "qel_vec3.h"

#include <cstdint>
#include <vector>

namespace tunnel_reference {

struct dvec {
    double x = 0, y = 0, z = 0;
};

// The control points the path draws after the generator is seeded with `seed`: the portable
// 32-bit linear congruential generator, 15-bit draws divided by 32767, z then y then x.
std::vector<qel_vec3> seeded_control_points(std::uint32_t seed, int count);

// The uniform cubic B-spline point at `position` (in segments) over `points`, wrapping the
// indices with the mathematical modulo, in the path's float arithmetic; not scaled.
qel_vec3 spline_point(const std::vector<qel_vec3>& points, float position);

// spline_point scaled by the tunnel's path scale (5), one float multiplication a component.
qel_vec3 tunnel_point(const std::vector<qel_vec3>& points, float position);

// The path positions of the 1000 samples: running float sums of the 0.045 step.
std::vector<float> sample_positions();

// a * wa + b * wb, one float operation at a time.
qel_vec3 weighted_sum(const qel_vec3& a, float wa, const qel_vec3& b, float wb);

// The offset of vertex j of a ring with the given frame: (up * s + side * c) * radius.
qel_vec3 ring_offset(const qel_vec3& up, const qel_vec3& side, int j);
qel_vec3 float_add(const qel_vec3& a, const qel_vec3& b);

struct ring_frame {
    dvec up;
    dvec side;
};

// Twist-free ring frames carried in double precision along the polyline `points` by the
// minimal rotation between consecutive segments, each ring on the bisector of its two
// segments; rings 0 and count-1 are left zero.
std::vector<ring_frame> minimal_rotation_frames(const qel_vec3* points, int count);

dvec to_d(const qel_vec3& v);
dvec sub(const dvec& a, const dvec& b);
dvec cross(const dvec& a, const dvec& b);
double dot(const dvec& a, const dvec& b);
double norm(const dvec& a);
dvec unit(const dvec& a);

// Column-major 4x4 matrices as GL reports them, in double.
struct dmat {
    double m[16];
};
dmat perspective(double fovy_degrees, double aspect, double z_near, double z_far);
dmat look_at(const dvec& eye, const dvec& centre, const dvec& up);
dmat translate(const dmat& a, const dvec& t);

} // namespace tunnel_reference
