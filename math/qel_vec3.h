// SPDX-License-Identifier: MIT
// qel_vec3: three 32-bit floats, x, y, z, in that order; 12 bytes.
//
// Precision rule for the whole math kit: every stored component is a float; where a result
// takes more than one arithmetic step, the intermediates are carried in double and rounded to
// float once, when stored. A single float add, subtract or multiply is a plain float
// operation. Built with -ffp-contract=off so that no multiply-add is fused.
#pragma once

struct qel_vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    qel_vec3() = default;
    qel_vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    // (x*x' + y*y') + z*z' in double, returned unrounded.
    double dot(const qel_vec3& v) const
    {
        return (double(x) * double(v.x) + double(y) * double(v.y)) + double(z) * double(v.z);
    }

    // sqrt((x*x + y*y) + z*z) in double, rounded to float.
    float length() const;

    // this = a x b (right-handed); operands by value, so this may be one of them.
    void cross(qel_vec3 a, qel_vec3 b);

    // Scales by the unrounded double reciprocal of length(); a zero vector becomes NaNs.
    void normalize();

    qel_vec3 add(qel_vec3 v) const { return {x + v.x, y + v.y, z + v.z}; }
    qel_vec3 subtract(qel_vec3 v) const { return {x - v.x, y - v.y, z - v.z}; }
    qel_vec3 scale(float s) const { return {x * s, y * s, z * s}; }
};
