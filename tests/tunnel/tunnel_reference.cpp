// SPDX-License-Identifier: MIT
#include "tunnel_reference.h"

#include <algorithm>
#include <cmath>

namespace tunnel_reference {

namespace {

// Gives the expected values for the tunnel tests as pure functions that share no state. Control
// points from a seeded generator feed the spline, which is evaluated at the running sample
// positions and scaled up to points in space. A polyline of such points gives ring frames, and a
// frame's up and side give the offset of each ring vertex. The path and the ring offsets end in
// float, with each rounding step laid out, while frames and matrices stay in double.
constexpr std::uint32_t lcg_multiplier = 1103515245u;
constexpr std::uint32_t lcg_increment = 12345u;
constexpr double draw_divisor = 32767.0;
constexpr double lateral_extent = 4.0;
constexpr double rise_per_point = 1.9;
constexpr float one_sixth = 0.16666667f;
constexpr float tunnel_scale = 5.0f;
constexpr int rings = 1000;
constexpr float sample_step = 0.045f;
constexpr int segments_per_ring = 12;
constexpr float radius = 0.15974f;
constexpr double pi = 3.141592653589793;

struct lcg {
    std::uint32_t state;
    double next_unit()   // a draw mapped to [-1, 1]
    {
        // The unsigned product wraps modulo 2^32, which the sequence depends on. From state 1 the
        // new state is 1103527590, the draw is 16838 and the result about 0.0277.
        state = state * lcg_multiplier + lcg_increment;
        const std::uint32_t draw = (state >> 16) & 0x7fffu;
        return 2.0 * (double(draw) / draw_divisor) - 1.0;
    }
};

qel_vec3 scaled(const qel_vec3& v, float s)
{
    return qel_vec3(v.x * s, v.y * s, v.z * s);
}

// Rotation of v about the unit axis k by angle (radians), Rodrigues' formula.
dvec rotate(const dvec& v, const dvec& k, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    const dvec kv = cross(k, v);
    const double kd = dot(k, v) * (1.0 - c);
    return {v.x * c + kv.x * s + k.x * kd, v.y * c + kv.y * s + k.y * kd, v.z * c + kv.z * s + k.z * kd};
}

double angle_between(const dvec& a, const dvec& b)
{
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN,
    // hence the clamp.
    return std::acos(std::clamp(dot(unit(a), unit(b)), -1.0, 1.0));
}

} // namespace

std::vector<qel_vec3> seeded_control_points(std::uint32_t seed, int count)
{
    lcg generator{seed};
    std::vector<qel_vec3> points;
    for (int i = 0; i < count; ++i) {
        // Each draw advances the generator, so these three statements must keep their order;
        // inside one call's argument list the order would be unspecified. Heights rise by 1.9 a
        // point with up to 1 of jitter either way, so a point can lie up to 0.1 below the one
        // before.
        const double z = generator.next_unit() * lateral_extent;
        const double y = generator.next_unit() + rise_per_point * i;
        const double x = generator.next_unit() * lateral_extent;
        points.emplace_back(float(x), float(y), float(z));
    }
    return points;
}

qel_vec3 spline_point(const std::vector<qel_vec3>& points, float position)
{
    const auto n = std::int64_t(points.size());
    const auto segment = std::int64_t(std::trunc(double(position)));
    const float t = float(double(position) - double(segment));
    const float t2 = t * t;
    const float t3 = t2 * t;
    // The weights add up to 6, which one_sixth takes out at the end. At t = 0 they are 1, 4, 1 and
    // 0. The first three are worked out in double and rounded to float once.
    const float weights[4] = {
        float(((1.0 - 3.0 * t) + 3.0 * double(t2)) - double(t3)),
        float((4.0 - 6.0 * double(t2)) + 3.0 * double(t3)),
        float(((3.0 * t + 1.0) + 3.0 * double(t2)) - 3.0 * double(t3)),
        t3,
    };
    qel_vec3 sum;
    for (int k = 0; k < 4; ++k) {
        // In C++ % keeps the sign of the dividend, so n is added and the remainder taken again:
        // with 8 points, index -1 becomes 7. The list must not be empty, since n is the divisor.
        const qel_vec3& p = points[std::size_t(((segment + k) % n + n) % n)];
        const qel_vec3 q = scaled(p, weights[k]);
        sum = k == 0 ? q : float_add(sum, q);
    }
    return scaled(sum, one_sixth);
}

qel_vec3 tunnel_point(const std::vector<qel_vec3>& points, float position)
{
    return scaled(spline_point(points, position), tunnel_scale);
}

std::vector<float> sample_positions()
{
    std::vector<float> positions(rings);
    float position = 0.0f;
    for (int i = 0; i < rings; ++i) {
        positions[std::size_t(i)] = position;
        // Rounding errors build up from sample to sample, so i * sample_step would not give the
        // same floats.
        position = position + sample_step;
    }
    return positions;
}

qel_vec3 weighted_sum(const qel_vec3& a, float wa, const qel_vec3& b, float wb)
{
    return float_add(scaled(a, wa), scaled(b, wb));
}

qel_vec3 float_add(const qel_vec3& a, const qel_vec3& b)
{
    return qel_vec3(a.x + b.x, a.y + b.y, a.z + b.z);
}

qel_vec3 ring_offset(const qel_vec3& up, const qel_vec3& side, int j)
{
    // Vertex 0 lies along side and vertex 3, a quarter turn on, along up.
    const double theta = double(j) / double(segments_per_ring) * 2.0 * pi;
    const float c = float(std::cos(theta));
    const float s = float(std::sin(theta));
    return scaled(float_add(scaled(up, s), scaled(side, c)), radius);
}

std::vector<ring_frame> minimal_rotation_frames(const qel_vec3* points, int count)
{
    std::vector<ring_frame> frames(static_cast<std::size_t>(count));
    // The first frame looks down its -Z axis along the first segment.
    const dvec first = sub(to_d(points[1]), to_d(points[0]));
    const dvec back{0, 0, -1};
    const dvec first_axis = unit(cross(back, first));
    const double first_angle = angle_between(back, first);
    dvec side = rotate({1, 0, 0}, first_axis, first_angle);
    dvec up = rotate({0, 1, 0}, first_axis, first_angle);
    for (int i = 1; i + 1 < count; ++i) {
        const dvec in = sub(to_d(points[i]), to_d(points[i - 1]));
        const dvec out = sub(to_d(points[i + 1]), to_d(points[i]));
        const dvec axis = unit(cross(in, out));
        const double half = angle_between(in, out) / 2.0;
        // Half the turn brings the frame to the bisector, where it is stored, and the other half
        // lines it up with the outgoing segment for the next ring. In a 20 degree bend the ring
        // stands at 10.
        side = rotate(side, axis, half);
        up = rotate(up, axis, half);
        frames[std::size_t(i)] = {up, side};
        side = rotate(side, axis, half);
        up = rotate(up, axis, half);
    }
    return frames;
}

dvec to_d(const qel_vec3& v)
{
    return {v.x, v.y, v.z};
}

dvec sub(const dvec& a, const dvec& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

dvec cross(const dvec& a, const dvec& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double dot(const dvec& a, const dvec& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double norm(const dvec& a)
{
    return std::sqrt(dot(a, a));
}

dvec unit(const dvec& a)
{
    const double n = norm(a);
    return {a.x / n, a.y / n, a.z / n};
}

dmat perspective(double fovy_degrees, double aspect, double z_near, double z_far)
{
    const double f = 1.0 / std::tan(fovy_degrees / 2.0 * pi / 180.0);
    dmat r{};
    r.m[0] = f / aspect;
    r.m[5] = f;
    // With m[11] = -1, w is the distance in front of the eye; after the division z_near lands on
    // -1 and z_far on 1.
    r.m[10] = (z_far + z_near) / (z_near - z_far);
    r.m[11] = -1.0;
    r.m[14] = 2.0 * z_far * z_near / (z_near - z_far);
    return r;
}

dmat look_at(const dvec& eye, const dvec& centre, const dvec& up)
{
    const dvec f = unit(sub(centre, eye));
    // up need not be at right angles to the view, so s is normalised, but it must not be parallel
    // to it. u then has unit length already.
    const dvec s = unit(cross(f, up));
    const dvec u = cross(s, f);
    dmat r{};
    r.m[0] = s.x; r.m[4] = s.y; r.m[8] = s.z;
    r.m[1] = u.x; r.m[5] = u.y; r.m[9] = u.z;
    r.m[2] = -f.x; r.m[6] = -f.y; r.m[10] = -f.z;
    r.m[15] = 1.0;
    return translate(r, {-eye.x, -eye.y, -eye.z});
}

dmat translate(const dmat& a, const dvec& t)
{
    dmat r = a;
    // Only the last column changes: this is a times a translation, so t is applied before a.
    for (int row = 0; row < 4; ++row)
        r.m[12 + row] = a.m[row] * t.x + a.m[4 + row] * t.y + a.m[8 + row] * t.z + a.m[12 + row];
    return r;
}

} // namespace tunnel_reference
