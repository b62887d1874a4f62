// SPDX-License-Identifier: MIT
#include "ring_frames.h"

#include "qel_mat4.h"

#include <algorithm>
#include <cmath>

namespace {

// Carries an orientation along a chain of points, turning it at each inner point just enough to
// follow the bend. propagate_frames_cpu aims the frame with first_turn, then loops: step_turn
// measures the bend in the frame's own coordinates, where -z points ahead, and rotation and
// translation apply it there. The helpers exchange angles in degrees, and an axis may have any
// length.
constexpr double two_pi = 6.283185307179586;
constexpr double pi = 3.141592653589793;

double degrees_of_acos(double cosine)
{
    // Rounding can push the dot product of two unit vectors past 1, where acos returns NaN.
    return std::acos(std::clamp(cosine, -1.0, 1.0)) / two_pi * 360.0;
}

// One propagation step's turn: axis and angle carrying the incoming direction onto the next.
struct turn {
    qel_vec3 axis;
    float angle;
    float next_length;
};

turn step_turn(const qel_mat4& to_frame, const qel_vec3& previous, const qel_vec3& next)
{
    qel_vec3 p = to_frame.transform_point(previous);
    qel_vec3 n = to_frame.transform_point(next);
    turn t;
    t.next_length = n.length();
    t.axis.cross(n, p);
    p.normalize();
    n.normalize();
    // p points back and n ahead, so a straight path has 180 degrees between them and turns by 0; a
    // right-angle bend gives 180 - 90 = 90.
    t.angle = float(180.0 - degrees_of_acos(n.dot(p)));
    return t;
}

turn first_turn(const qel_vec3 (&points)[frame_rings])
{
    qel_vec3 d = points[1].subtract(points[0]);
    qel_vec3 b(0.0f, 0.0f, -1.0f);
    turn t;
    t.axis.cross(b, d);
    d.normalize();
    b.normalize();
    t.angle = float(degrees_of_acos(d.dot(b)));
    t.next_length = 0.0f;
    return t;
}

// The rotation glRotatef multiplies by, row-major: angle in degrees about the normalized axis.
qel_mat4 rotation(float degrees, qel_vec3 axis)
{
    qel_mat4 r;
    const float length = float(std::sqrt(double(axis.x) * axis.x + double(axis.y) * axis.y + double(axis.z) * axis.z));
    // Collinear directions have a zero cross product: no turn, and no division by zero below.
    if (length == 0.0f)
        return r;
    const float x = axis.x / length, y = axis.y / length, z = axis.z / length;
    const double radians = double(degrees) * pi / 180.0;
    const float c = float(std::cos(radians)), s = float(std::sin(radians));
    const float k = 1.0f - c;
    const float rows[9] = {x * x * k + c,     x * y * k - z * s, x * z * k + y * s,
                           y * x * k + z * s, y * y * k + c,     y * z * k - x * s,
                           x * z * k - y * s, y * z * k + x * s, z * z * k + c};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r.m[4 * row + col] = rows[3 * row + col];
    return r;
}

qel_mat4 translation(float x, float y, float z)
{
    qel_mat4 t;
    t.m[3] = x;
    t.m[7] = y;
    t.m[11] = z;
    return t;
}

const qel_vec3 local_up(0.0f, 1.0f, 0.0f);
const qel_vec3 local_side(1.0f, 0.0f, 0.0f);

} // namespace

void propagate_frames_cpu(const qel_vec3 (&points)[frame_rings], ring_axes& out)
{
    const turn first = first_turn(points);
    qel_mat4 frame = translation(points[1].x, points[1].y, points[1].z);
    frame.multiply(frame, rotation(first.angle, first.axis));
    // Each pass starts with the frame at points[i], looking along the incoming segment; the first
    // and last rings are not written.
    for (int i = 1; i < frame_rings - 1; ++i) {
        qel_mat4 to_frame;
        to_frame.invert(frame);
        const turn t = step_turn(to_frame, points[i - 1], points[i + 1]);
        const qel_mat4 half = rotation(t.angle / 2.0f, t.axis);
        frame.multiply(frame, half);
        // Sampled between the two half turns, so the ring splits the bend evenly: a 90 degree bend
        // is read at 45.
        out.up[i] = frame.transform_point(local_up).subtract(points[i]);
        out.side[i] = frame.transform_point(local_side).subtract(points[i]);
        frame.multiply(frame, half);
        frame.multiply(frame, translation(0.0f, 0.0f, -t.next_length));
    }
}
