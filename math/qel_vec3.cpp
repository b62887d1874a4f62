// SPDX-License-Identifier: MIT
#include "qel_vec3.h"

#include <cmath>

// Works in double and rounds each result to float; normalize() takes its reciprocal from length(),
// so from a length already rounded to float.
float qel_vec3::length() const
{
    const double s = (double(x) * double(x) + double(y) * double(y)) + double(z) * double(z);
    return float(std::sqrt(s));
}

void qel_vec3::cross(qel_vec3 a, qel_vec3 b)
{
    // The operands are copies, so either may be this vector.
    x = float(double(a.y) * double(b.z) - double(a.z) * double(b.y));
    y = float(double(a.z) * double(b.x) - double(a.x) * double(b.z));
    z = float(double(a.x) * double(b.y) - double(a.y) * double(b.x));
}

void qel_vec3::normalize()
{
    const double r = 1.0 / double(length());
    x = float(double(x) * r);
    y = float(double(y) * r);
    z = float(double(z) * r);
}
