// The inverse of a 3x3 matrix that may be singular or badly scaled: the
// matrix is brought to unit size by the root-mean-square length of its
// columns, then inverted by its adjugate when its determinant is clear of
// zero, else through the pseudo-inverse of its singular value
// decomposition, in which vanishing singular values count as zero.

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Matrix3x3.h"

namespace
{
float Determinant(const Matrix3x3f& a)
{
    return a.Get(0, 0) * (a.Get(1, 1) * a.Get(2, 2) - a.Get(1, 2) * a.Get(2, 1)) -
           a.Get(0, 1) * (a.Get(1, 0) * a.Get(2, 2) - a.Get(1, 2) * a.Get(2, 0)) +
           a.Get(0, 2) * (a.Get(1, 0) * a.Get(2, 1) - a.Get(1, 1) * a.Get(2, 0));
}

Matrix3x3f Transposed(const Matrix3x3f& a)
{
    Matrix3x3f out(Matrix3x3f::kZero);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.Get(r, c) = a.Get(c, r);
    return out;
}

// Pseudo-inverse V S+ U^T of a nearly singular matrix: Jacobi rotations on
// A^T A give V and the squared singular values, a Gram-Schmidt QR of A V
// gives U.
Matrix3x3f PseudoInverse(const Matrix3x3f& a)
{
    Matrix3x3f s = Transposed(a) * a;
    Matrix3x3f v(Matrix3x3f::kIdentity);
    for (int sweep = 0; sweep < 5; ++sweep)
        for (int p = 0; p < 2; ++p)
            for (int q = p + 1; q < 3; ++q)
            {
                const float apq = s.Get(p, q);
                if (std::fabs(apq) < 1e-30f)
                    continue;
                const float theta = (s.Get(q, q) - s.Get(p, p)) / (2.0f * apq);
                const float t = (theta >= 0 ? 1.0f : -1.0f) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0f));
                const float c = 1.0f / std::sqrt(t * t + 1.0f), sn = t * c;
                Matrix3x3f j(Matrix3x3f::kIdentity);
                j.Get(p, p) = c;
                j.Get(q, q) = c;
                j.Get(p, q) = sn;
                j.Get(q, p) = -sn;
                s = Transposed(j) * s * j;
                v = v * j;
            }
    // Sort the columns by singular value, largest first.
    int order[3] = {0, 1, 2};
    for (int i = 0; i < 2; ++i)
        for (int k = i + 1; k < 3; ++k)
            if (s.Get(order[k], order[k]) > s.Get(order[i], order[i]))
                std::swap(order[i], order[k]);
    Matrix3x3f sortedV(Matrix3x3f::kZero);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            sortedV.Get(r, c) = v.Get(r, order[c]);
    const Matrix3x3f av = a * sortedV;
    Matrix3x3f u(Matrix3x3f::kZero);
    float sigma[3];
    for (int c = 0; c < 3; ++c)
    {
        Vector3f column(av.Get(0, c), av.Get(1, c), av.Get(2, c));
        for (int k = 0; k < c; ++k)
        {
            const Vector3f uk(u.Get(0, k), u.Get(1, k), u.Get(2, k));
            column = column - uk * Dot(uk, column);
        }
        sigma[c] = Magnitude(column);
        if (sigma[c] > 1e-30f)
            column = column / sigma[c];
        for (int r = 0; r < 3; ++r)
            u.Get(r, c) = column[r];
    }
    Matrix3x3f inverseSigma(Matrix3x3f::kZero);
    for (int c = 0; c < 3; ++c)
        inverseSigma.Get(c, c) = std::fabs(sigma[c]) < 1e-6f ? 0.0f : 1.0f / sigma[c];
    return sortedV * inverseSigma * Transposed(u);
}

} // namespace

Matrix3x3f Matrix3x3f::InvertGeneral(const Matrix3x3f& r)
{
    float mean = 0;
    for (int i = 0; i < 9; ++i)
        mean += r[i] * r[i];
    mean /= 3.0f;
    if (mean < 1e-30f)
        return Matrix3x3f(Matrix3x3f::kZero);
    const float k = 1.0f / std::sqrt(mean);
    Matrix3x3f a(Matrix3x3f::kZero);
    for (int i = 0; i < 9; ++i)
        a[i] = r[i] * k;
    Matrix3x3f inverse(Matrix3x3f::kZero);
    const float det = Determinant(a);
    if (std::fabs(det) > 1e-6f)
    {
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
            {
                const int r0 = (col + 1) % 3, r1 = (col + 2) % 3, c0 = (row + 1) % 3, c1 = (row + 2) % 3;
                inverse.Get(row, col) = (a.Get(r0, c0) * a.Get(r1, c1) - a.Get(r0, c1) * a.Get(r1, c0)) / det;
            }
    }
    else
        inverse = PseudoInverse(a);
    for (int i = 0; i < 9; ++i)
        inverse[i] *= k;
    return inverse;
}
