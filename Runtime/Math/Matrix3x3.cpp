/*
 * Builds, multiplies, transposes and inverts 3x3 matrices. The members that work in place return
 * the matrix for chaining, except the two inversions, which return whether they succeeded.
 * Inversion goes through the 4x4 routine, and InvertTranspose then transposes what Invert left
 * behind.
 */
#include "Runtime/Math/Matrix3x3.h"

#include <cmath>

#include "Runtime/Math/Matrix4x4.h"

// Constant-initialised, so other files' static initialisers can use them.
constinit const Matrix3x3f Matrix3x3f::identity(Matrix3x3f::kIdentity);
constinit const Matrix3x3f Matrix3x3f::zero(Matrix3x3f::kZero);

Matrix3x3f& Matrix3x3f::SetIdentity()
{
    for (int i = 0; i < 9; ++i)
        m_Data[i] = (i % 4 == 0) ? 1.0f : 0.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::SetZero()
{
    for (int i = 0; i < 9; ++i)
        m_Data[i] = 0.0f;
    return *this;
}

Matrix3x3f& Matrix3x3f::FromMatrix4x4(const Matrix4x4f& m)
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
    return *this;
}

Matrix3x3f& Matrix3x3f::Scale(const Vector3f& v)
{
    for (int r = 0; r < 3; ++r)
    {
        m_Data[r] *= v.x;
        m_Data[3 + r] *= v.y;
        m_Data[6 + r] *= v.z;
    }
    return *this;
}

Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b)
{
    // The product is built in a separate matrix, so operator*= can assign it over its own operand,
    // even for m *= m.
    Matrix3x3f r;
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c)
            r.Get(row, c) = a.Get(row, 0) * b.Get(0, c) + a.Get(row, 1) * b.Get(1, c) + a.Get(row, 2) * b.Get(2, c);
    return r;
}

Matrix3x3f& Matrix3x3f::operator*=(const Matrix3x3f& b)
{
    *this = *this * b;
    return *this;
}

Matrix3x3f& Matrix3x3f::Transpose()
{
    // c starts above the diagonal so that each pair is swapped once; visiting both halves would
    // swap it back.
    for (int r = 0; r < 3; ++r)
        for (int c = r + 1; c < 3; ++c)
        {
            float t = Get(r, c);
            Get(r, c) = Get(c, r);
            Get(c, r) = t;
        }
    return *this;
}

bool Matrix3x3f::Invert()
{
    Matrix4x4f m(*this);
    Matrix4x4f inverse;
    bool ok = InvertMatrix4x4Full(m.m_Data, inverse.m_Data);
    // The copy back happens whatever ok says, so a failed call also loses the original values.
    FromMatrix4x4(inverse);
    return ok;
}

bool Matrix3x3f::InvertTranspose()
{
    bool ok = Invert();
    Transpose();
    return ok;
}

Matrix3x3f& Matrix3x3f::SetAxisAngle(const Vector3f& axis, float radians)
{
    // The axis must have unit length, or the result is not a rotation. The z axis with a quarter
    // turn gives s = 1, c = 0 and t = 1, so x maps to y.
    float s = std::sin(radians);
    float c = std::cos(radians);
    float t = 1.0f - c;
    float x = axis.x, y = axis.y, z = axis.z;
    Get(0, 0) = c + t * x * x;
    Get(1, 1) = c + t * y * y;
    Get(2, 2) = c + t * z * z;
    Get(1, 0) = t * x * y + s * z;
    Get(0, 1) = t * x * y - s * z;
    Get(2, 0) = t * x * z - s * y;
    Get(0, 2) = t * x * z + s * y;
    Get(2, 1) = t * y * z + s * x;
    Get(1, 2) = t * y * z - s * x;
    return *this;
}

void EulerToMatrix(const Vector3f& v, Matrix3x3f& m)
{
    // A quarter turn about y alone gives 1 at (0, 2) and -1 at (2, 0), so z maps to x.
    float cx = std::cos(v.x), sx = std::sin(v.x);
    float cy = std::cos(v.y), sy = std::sin(v.y);
    float cz = std::cos(v.z), sz = std::sin(v.z);
    m.Get(0, 0) = cy * cz + sx * sy * sz;
    m.Get(0, 1) = sy * sx * cz - cy * sz;
    m.Get(0, 2) = cx * sy;
    m.Get(1, 0) = cx * sz;
    m.Get(1, 1) = cx * cz;
    m.Get(1, 2) = -sx;
    m.Get(2, 0) = sx * cy * sz - sy * cz;
    m.Get(2, 1) = sx * cy * cz + sy * sz;
    m.Get(2, 2) = cx * cy;
}
