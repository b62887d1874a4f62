// SPDX-License-Identifier: MIT
#include "qel_mat4.h"

#include <utility>

void qel_mat4::identity()
{
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void qel_mat4::transpose()
{
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(m[4 * r + c], m[4 * c + r]);
}

void qel_mat4::multiply(const qel_mat4& a, const qel_mat4& b)
{
    float product[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            product[4 * r + c] = float(((double(a.at(r, 0)) * double(b.at(0, c))
                                         + double(a.at(r, 1)) * double(b.at(1, c)))
                                        + double(a.at(r, 2)) * double(b.at(2, c)))
                                       + double(a.at(r, 3)) * double(b.at(3, c)));
    for (int i = 0; i < 16; ++i)
        m[i] = product[i];
}

namespace {

// Determinant of [[a b c] [d e f] [g h i]] by the rule of Sarrus, summed left to right:
// aei + bfg + cdh - ceg - bdi - afh, each triple product ((x*y)*z) in double.
double sarrus(const double (&s)[3][3])
{
    return ((((s[0][0] * s[1][1] * s[2][2] + s[0][1] * s[1][2] * s[2][0])
              + s[0][2] * s[1][0] * s[2][1])
             - s[0][2] * s[1][1] * s[2][0])
            - s[0][1] * s[1][0] * s[2][2])
           - s[0][0] * s[1][2] * s[2][1];
}

// M(i, j): the 3x3 determinant left when row i and column j are deleted, rounded to float.
float minor_of(const float (&a)[16], int i, int j)
{
    double s[3][3];
    for (int r = 0, sr = 0; r < 4; ++r) {
        if (r == i)
            continue;
        for (int c = 0, sc = 0; c < 4; ++c) {
            if (c == j)
                continue;
            s[sr][sc++] = double(a[4 * r + c]);
        }
        ++sr;
    }
    return float(sarrus(s));
}

} // namespace

void qel_mat4::invert(const qel_mat4& src)
{
    float a[16];
    for (int k = 0; k < 16; ++k)
        a[k] = src.m[k];

    float minors[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            minors[4 * i + j] = minor_of(a, i, j);

    // Expansion along the first column.
    const float det = float(((double(a[0]) * double(minors[0]) - double(a[4]) * double(minors[4]))
                             + double(a[8]) * double(minors[8]))
                            - double(a[12]) * double(minors[12]));

    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const float cofactor = ((r + c) % 2 == 0) ? minors[4 * c + r] : -minors[4 * c + r];
            m[4 * r + c] = float(double(cofactor) / double(det));
        }
}

qel_vec3 qel_mat4::transform_point(qel_vec3 p) const
{
    float out[3];
    for (int r = 0; r < 3; ++r)
        out[r] = float(((double(at(r, 0)) * double(p.x) + double(at(r, 1)) * double(p.y))
                        + double(at(r, 2)) * double(p.z))
                       + double(at(r, 3)));
    return {out[0], out[1], out[2]};
}
