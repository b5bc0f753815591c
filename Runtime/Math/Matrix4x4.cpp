/*
 * Builds, combines and inverts 4x4 transforms held as sixteen floats in column order. The member
 * setters overwrite the matrix or multiply onto its right side and return it, so calls can be
 * chained. The builders that start from a rotation or a basis write the whole matrix first and put
 * the position in last, because the first step clears column 3. The two inverters trade generality
 * for cost: one takes an arbitrary 4x4, the other assumes a bottom row of 0, 0, 0, 1. The strided
 * transforms at the end feed vertex-like streams through the header's inline point and vector
 * products.
 */
#include "Runtime/Math/Matrix4x4.h"

#include <cmath>
#include <cstring>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/BatchTransforms.h"

namespace
{
const float kPI = 3.14159265358979323846f;
}

// Constant-initialised, so other files' static initialisers can use it.
constinit const Matrix4x4f Matrix4x4f::identity(Matrix4x4f::kIdentity);

Matrix4x4f::Matrix4x4f(const float data[16])
{
    // The size has to come from the member: data is a plain pointer despite its [16], so
    // sizeof(data) would be the size of a pointer instead of 64 bytes.
    memcpy(m_Data, data, sizeof(m_Data));
}

float Matrix4x4f::GetAxisXLength() const
{
    return Magnitude(GetAxisX());
}

Matrix4x4f& Matrix4x4f::SetIdentity()
{
    // The diagonal sits at indices 0, 5, 10 and 15, the multiples of 5, in row order as well as
    // column order.
    for (int i = 0; i < 16; ++i)
        m_Data[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetZero()
{
    for (int i = 0; i < 16; ++i)
        m_Data[i] = 0.0f;
    return *this;
}

// Puts m in the upper left 3x3 block and fills the rest as in the identity, so nothing of the
// previous matrix survives.
Matrix4x4f& Matrix4x4f::SetFromMatrix3x3(const Matrix3x3f& m)
{
    for (int c = 0; c < 3; ++c)
    {
        for (int r = 0; r < 3; ++r)
            Get(r, c) = m.Get(r, c);
        Get(3, c) = 0.0f;
    }
    Get(0, 3) = 0.0f;
    Get(1, 3) = 0.0f;
    Get(2, 3) = 0.0f;
    Get(3, 3) = 1.0f;
    return *this;
}

// The vectors become rows, so the matrix takes a point to its dot products with a, b and c. For
// orthonormal vectors this is the inverse of SetBasisTransposed.
Matrix4x4f& Matrix4x4f::SetBasis(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    SetIdentity();
    for (int i = 0; i < 3; ++i)
    {
        Get(0, i) = a[i];
        Get(1, i) = b[i];
        Get(2, i) = c[i];
    }
    return *this;
}

// The vectors become columns, so the unit x, y and z axes are carried to a, b and c.
Matrix4x4f& Matrix4x4f::SetBasisTransposed(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    SetIdentity();
    for (int i = 0; i < 3; ++i)
    {
        Get(i, 0) = a[i];
        Get(i, 1) = b[i];
        Get(i, 2) = c[i];
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetPositionAndAxes(const Vector3f& position, const Vector3f& xAxis, const Vector3f& yAxis, const Vector3f& zAxis)
{
    // This resets the whole matrix, translation included, so the position must be written after
    // it.
    SetBasisTransposed(xAxis, yAxis, zAxis);
    SetPosition(position);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetScale(const Vector3f& v)
{
    SetIdentity();
    m_Data[0] = v.x;
    m_Data[5] = v.y;
    m_Data[10] = v.z;
    return *this;
}

// Equals multiplying by a scale matrix on the right: the scale acts on a point before the existing
// transform does. Column 3 is left alone, so the translation does not grow. SetScale, by contrast,
// discards the old contents.
Matrix4x4f& Matrix4x4f::Scale(const Vector3f& v)
{
    for (int r = 0; r < 4; ++r)
    {
        m_Data[r] *= v.x;
        m_Data[4 + r] *= v.y;
        m_Data[8 + r] *= v.z;
    }
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTranslate(const Vector3f& v)
{
    SetIdentity();
    SetPosition(v);
    return *this;
}

// Equals multiplying by a translation on the right, so v is measured along the matrix's own axes.
// If the x axis is (2, 0, 0), translating by (1, 0, 0) adds 2 to m_Data[12]. Row 3 takes part too,
// which keeps the result right for projection matrices.
Matrix4x4f& Matrix4x4f::Translate(const Vector3f& v)
{
    for (int r = 0; r < 4; ++r)
        m_Data[12 + r] += m_Data[r] * v.x + m_Data[4 + r] * v.y + m_Data[8 + r] * v.z;
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTR(const Vector3f& position, const Quaternionf& rotation)
{
    // QuaternionToMatrix writes all sixteen elements and zeroes column 3, so SetPosition has to
    // follow it.
    QuaternionToMatrix(rotation, *this);
    SetPosition(position);
    return *this;
}

Matrix4x4f& Matrix4x4f::SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    QuaternionToMatrix(rotation, *this);
    // Scaling the columns of the rotation gives T·R·S: a point is scaled first, then rotated, then
    // moved. Scaling rows instead would stretch along the parent's axes.
    for (int r = 0; r < 3; ++r)
    {
        m_Data[r] *= scale.x;
        m_Data[4 + r] *= scale.y;
        m_Data[8 + r] *= scale.z;
    }
    SetPosition(position);
    return *this;
}

// Builds the inverse of SetTR without a general inversion: a point has the position subtracted
// first and is then rotated back. The conjugate undoes the rotation only for a unit quaternion.
Matrix4x4f& Matrix4x4f::SetTRInverse(const Vector3f& position, const Quaternionf& rotation)
{
    QuaternionToMatrix(Conjugate(rotation), *this);
    // Translate works on the right, so the rotation must already be in place for -position to be
    // turned by it.
    Translate(-position);
    return *this;
}

Matrix4x4f& Matrix4x4f::operator*=(const Matrix4x4f& b)
{
    // The product is written over this matrix, so the left factor is read from a copy.
    Matrix4x4f a = *this;
    MultiplyMatrices4x4(&a, &b, this);
    return *this;
}

Matrix4x4f operator*(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f r;
    MultiplyMatrices4x4(&a, &b, &r);
    return r;
}

Matrix4x4f& Matrix4x4f::Transpose()
{
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
        {
            float t = Get(r, c);
            Get(r, c) = Get(c, r);
            Get(c, r) = t;
        }
    return *this;
}

float Matrix4x4f::GetDeterminant() const
{
    // The 24 products are summed in double because large terms of opposite sign can cancel, and
    // float rounding could then swamp a small determinant.
    double m00 = Get(0, 0), m01 = Get(0, 1), m02 = Get(0, 2), m03 = Get(0, 3);
    double m10 = Get(1, 0), m11 = Get(1, 1), m12 = Get(1, 2), m13 = Get(1, 3);
    double m20 = Get(2, 0), m21 = Get(2, 1), m22 = Get(2, 2), m23 = Get(2, 3);
    double m30 = Get(3, 0), m31 = Get(3, 1), m32 = Get(3, 2), m33 = Get(3, 3);

    double result =
        m03 * m12 * m21 * m30 - m02 * m13 * m21 * m30 - m03 * m11 * m22 * m30 + m01 * m13 * m22 * m30 +
        m02 * m11 * m23 * m30 - m01 * m12 * m23 * m30 - m03 * m12 * m20 * m31 + m02 * m13 * m20 * m31 +
        m03 * m10 * m22 * m31 - m00 * m13 * m22 * m31 - m02 * m10 * m23 * m31 + m00 * m12 * m23 * m31 +
        m03 * m11 * m20 * m32 - m01 * m13 * m20 * m32 - m03 * m10 * m21 * m32 + m00 * m13 * m21 * m32 +
        m01 * m10 * m23 * m32 - m00 * m11 * m23 * m32 - m02 * m11 * m20 * m33 + m01 * m12 * m20 * m33 +
        m02 * m10 * m21 * m33 - m00 * m12 * m21 * m33 - m01 * m10 * m22 * m33 + m00 * m11 * m22 * m33;
    return static_cast<float>(result);
}

// Right-handed projection looking down -z, with depth mapped to -1 at zNear and +1 at zFar. For
// zNear 1 and zFar 3 the depth row holds -2 and -3: z = -1 gives -1 over w = 1, and z = -3 gives 3
// over w = 3. The two planes must differ and aspect must not be 0, since both end up as divisors.
Matrix4x4f& Matrix4x4f::SetPerspective(float fovyDegrees, float aspect, float zNear, float zFar)
{
    // Half the field of view in radians: 90 degrees gives about 0.785, whose cotangent is 1.
    float radians = fovyDegrees * 0.5f / 360.0f * 2.0f * kPI;
    float cotangent = 1.0f / std::tan(radians);
    float deltaZ = zNear - zFar;
    SetZero();
    Get(0, 0) = cotangent / aspect;
    Get(1, 1) = cotangent;
    Get(2, 2) = (zFar + zNear) / deltaZ;
    Get(2, 3) = 2.0f * zNear * zFar / deltaZ;
    // Makes w equal to -z, so the later divide shrinks things with distance.
    Get(3, 2) = -1.0f;
    return *this;
}

// The same projection with the cotangent of the half angle given directly and an aspect of 1.
Matrix4x4f& Matrix4x4f::SetPerspectiveCotan(float cotangent, float zNear, float zFar)
{
    float deltaZ = zNear - zFar;
    SetZero();
    Get(0, 0) = cotangent;
    Get(1, 1) = cotangent;
    Get(2, 2) = (zFar + zNear) / deltaZ;
    Get(2, 3) = 2.0f * zNear * zFar / deltaZ;
    Get(3, 2) = -1.0f;
    return *this;
}

// Maps the box to -1..1 on each axis without a perspective divide, w staying 1. With left 0 and
// right 4 the x scale is 0.5 and the offset -1, so 0 goes to -1 and 4 to 1. The z scale is
// negative because the view looks down -z. Opposite planes must differ.
Matrix4x4f& Matrix4x4f::SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    SetZero();
    float deltaX = right - left;
    float deltaY = top - bottom;
    float deltaZ = zFar - zNear;
    Get(0, 0) = 2.0f / deltaX;
    Get(0, 3) = -(right + left) / deltaX;
    Get(1, 1) = 2.0f / deltaY;
    Get(1, 3) = -(top + bottom) / deltaY;
    Get(2, 2) = -2.0f / deltaZ;
    Get(2, 3) = -(zFar + zNear) / deltaZ;
    Get(3, 3) = 1.0f;
    return *this;
}

// Rewrites just the two depth elements with the formulas of SetPerspective or SetOrtho, so field
// of view, aspect and any off-centre shift are kept.
void Matrix4x4f::ChangeDepthRange(float zNear, float zFar)
{
    // The kind is read from the bottom row by exact comparison; SetOrtho stores exactly 0, 0, 0, 1
    // there. The perspective formulas expect the 0, 0, -1, 0 row that the perspective setters
    // write.
    bool perspective = !(Get(3, 0) == 0.0f && Get(3, 1) == 0.0f && Get(3, 2) == 0.0f && Get(3, 3) == 1.0f);
    float deltaZ = zFar - zNear;
    if (perspective)
    {
        Get(2, 2) = -(zNear + zFar) / deltaZ;
        Get(2, 3) = -2.0f * zFar * zNear / deltaZ;
    }
    else
    {
        Get(2, 2) = -2.0f / deltaZ;
        Get(2, 3) = -(zNear + zFar) / deltaZ;
    }
}

bool Matrix4x4f::PerspectiveMultiplyPoint3(const Vector3f& v, Vector3f& out) const
{
    float w = Get(3, 0) * v.x + Get(3, 1) * v.y + Get(3, 2) * v.z + Get(3, 3);
    // Tests the magnitude, so a point behind the viewer with negative w still divides and returns
    // true.
    if (std::fabs(w) <= 1.0e-7f)
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    // The point is fully read before out is written, so v and out may be the same vector.
    Vector3f p = MultiplyPoint3(v);
    float invW = 1.0f / w;
    out = Vector3f(p.x * invW, p.y * invW, p.z * invW);
    return true;
}

// A point passes through b first, then a. Whatever the inputs hold in their bottom rows is
// ignored, so projection matrices need the full product.
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out)
{
    // Computed into a temporary so that out may be a or b.
    Matrix4x4f product;
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            product.Get(r, c) = a.Get(r, 0) * b.Get(0, c) + a.Get(r, 1) * b.Get(1, c) + a.Get(r, 2) * b.Get(2, c);
        // The last term is a's own translation, added whole because b's bottom right element
        // counts as 1.
        product.Get(r, 3) = a.Get(r, 0) * b.Get(0, 3) + a.Get(r, 1) * b.Get(1, 3) + a.Get(r, 2) * b.Get(2, 3) + a.Get(r, 3);
    }
    // The default constructor leaves product unset, so the bottom row has to be written here.
    product.Get(3, 0) = 0.0f;
    product.Get(3, 1) = 0.0f;
    product.Get(3, 2) = 0.0f;
    product.Get(3, 3) = 1.0f;
    out = product;
}

// Gauss–Jordan elimination with partial pivoting. Rows hold the matrix row
// followed by the identity row; pivot rows are exchanged through pointers.
bool InvertMatrix4x4Full(const float* m, float* out)
{
    // The whole input is copied here before anything is written to out, so m and out may be the
    // same array.
    float wtmp[4][8];
    float* r0 = wtmp[0];
    float* r1 = wtmp[1];
    float* r2 = wtmp[2];
    float* r3 = wtmp[3];
    float* rows[4] = {r0, r1, r2, r3};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            // m is column-major while the elimination works along rows, hence the index c * 4 + r.
            rows[r][c] = m[c * 4 + r];
            rows[r][4 + c] = (r == c) ? 1.0f : 0.0f;
        }

    // A singular matrix leaves out all zero, not partly reduced or unchanged.
    auto fail = [out]() {
        for (int i = 0; i < 16; ++i)
            out[i] = 0.0f;
        return false;
    };
    auto swapRows = [](float*& a, float*& b) {
        float* t = a;
        a = b;
        b = t;
    };

    // Column 0.
    if (std::fabs(r3[0]) > std::fabs(r2[0])) swapRows(r3, r2);
    // Together with the test before and after, this bubbles the largest entry of the column up to
    // r0. With 1, 2, 3, 4 from top to bottom, the 4 moves up one row per swap. Dividing by the
    // largest entry keeps the multipliers within -1..1, which limits rounding growth.
    if (std::fabs(r2[0]) > std::fabs(r1[0])) swapRows(r2, r1);
    if (std::fabs(r1[0]) > std::fabs(r0[0])) swapRows(r1, r0);
    // Since r0 now holds the largest magnitude, an exact zero means the whole column is zero.
    // Nearly singular matrices pass this test and can yield very large values.
    if (r0[0] == 0.0f)
        return fail();
    {
        float m1 = r1[0] / r0[0], m2 = r2[0] / r0[0], m3 = r3[0] / r0[0];
        // Column 0 of the lower rows is not cleared, because nothing reads it again; the same
        // holds for the later columns.
        for (int k = 1; k < 4; ++k)
        {
            float s = r0[k];
            r1[k] -= m1 * s;
            r2[k] -= m2 * s;
            r3[k] -= m3 * s;
        }
        for (int k = 4; k < 8; ++k)
        {
            float s = r0[k];
            // The right half starts as the identity, so many entries are still zero and their
            // updates can be skipped.
            if (s != 0.0f)
            {
                r1[k] -= m1 * s;
                r2[k] -= m2 * s;
                r3[k] -= m3 * s;
            }
        }
    }

    // Column 1.
    if (std::fabs(r3[1]) > std::fabs(r2[1])) swapRows(r3, r2);
    if (std::fabs(r2[1]) > std::fabs(r1[1])) swapRows(r2, r1);
    if (r1[1] == 0.0f)
        return fail();
    {
        float m2 = r2[1] / r1[1], m3 = r3[1] / r1[1];
        for (int k = 2; k < 4; ++k)
        {
            r2[k] -= m2 * r1[k];
            r3[k] -= m3 * r1[k];
        }
        for (int k = 4; k < 8; ++k)
        {
            float s = r1[k];
            if (s != 0.0f)
            {
                r2[k] -= m2 * s;
                r3[k] -= m3 * s;
            }
        }
    }

    // Column 2.
    if (std::fabs(r3[2]) > std::fabs(r2[2])) swapRows(r3, r2);
    if (r2[2] == 0.0f)
        return fail();
    {
        float m3 = r3[2] / r2[2];
        for (int k = 3; k < 8; ++k)
            r3[k] -= m3 * r2[k];
    }

    if (r3[3] == 0.0f)
        return fail();

    // Back substitution.
    float s = 1.0f / r3[3];
    for (int k = 4; k < 8; ++k)
        r3[k] *= s;

    // Works upwards and clears columns 3, 2 and 1 in turn. Just the right half is updated, since
    // the left half is no longer needed afterwards. Each row must be divided by its pivot before
    // it is subtracted from the rows above it.
    float m2 = r2[3];
    s = 1.0f / r2[2];
    for (int k = 4; k < 8; ++k)
        r2[k] = s * (r2[k] - r3[k] * m2);
    float m1 = r1[3];
    for (int k = 4; k < 8; ++k)
        r1[k] -= r3[k] * m1;
    float m0 = r0[3];
    for (int k = 4; k < 8; ++k)
        r0[k] -= r3[k] * m0;

    m1 = r1[2];
    s = 1.0f / r1[1];
    for (int k = 4; k < 8; ++k)
        r1[k] = s * (r1[k] - r2[k] * m1);
    m0 = r0[2];
    for (int k = 4; k < 8; ++k)
        r0[k] -= r2[k] * m0;

    m0 = r0[1];
    s = 1.0f / r0[0];
    for (int k = 4; k < 8; ++k)
        r0[k] = s * (r0[k] - r1[k] * m0);

    // The array rows still has the pointers from before the swaps. The solved order is the one in
    // r0 to r3, so the result is collected through those.
    float* result[4] = {r0, r1, r2, r3};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[c * 4 + r] = result[r][4 + c];
    return true;
}

// Inverts an affine matrix by cofactors of its 3x3 part, which may contain scale and shear. The
// input's bottom row is not looked at, so a projection matrix gives a wrong inverse here and needs
// InvertMatrix4x4Full.
bool InvertMatrix4x4General3D(const float* in, float* out)
{
    auto M = [in](int r, int c) { return in[c * 4 + r]; };
    float pos = 0.0f;
    float neg = 0.0f;
    pos += M(0, 0) * M(1, 1) * M(2, 2);
    pos += M(1, 0) * M(2, 1) * M(0, 2);
    pos += M(2, 0) * M(0, 1) * M(1, 2);
    neg += -M(2, 0) * M(1, 1) * M(0, 2);
    neg += -M(1, 0) * M(0, 1) * M(2, 2);
    neg += -M(0, 0) * M(2, 1) * M(1, 2);
    float det = pos + neg;

    // Squaring drops the sign, so mirrored matrices are accepted. The limit is a determinant of
    // roughly 3e-13: a uniform scale of 1e-4 (determinant 1e-12) inverts, one of 1e-5 (1e-15) is
    // refused.
    if (static_cast<double>(det * det) < 1e-25)
    {
        for (int i = 0; i < 16; ++i)
            out[i] = 0.0f;
        return false;
    }

    // Cofactors divided by the determinant, already transposed. They go to a local array so that
    // in and out may be the same.
    float inv[3][3];
    inv[0][0] = (M(1, 1) * M(2, 2) - M(2, 1) * M(1, 2)) / det;
    inv[0][1] = -(M(0, 1) * M(2, 2) - M(2, 1) * M(0, 2)) / det;
    inv[0][2] = (M(0, 1) * M(1, 2) - M(1, 1) * M(0, 2)) / det;
    inv[1][0] = -(M(1, 0) * M(2, 2) - M(2, 0) * M(1, 2)) / det;
    inv[1][1] = (M(0, 0) * M(2, 2) - M(2, 0) * M(0, 2)) / det;
    inv[1][2] = -(M(0, 0) * M(1, 2) - M(1, 0) * M(0, 2)) / det;
    inv[2][0] = (M(1, 0) * M(2, 1) - M(2, 0) * M(1, 1)) / det;
    inv[2][1] = -(M(0, 0) * M(2, 1) - M(2, 0) * M(0, 1)) / det;
    inv[2][2] = (M(0, 0) * M(1, 1) - M(1, 0) * M(0, 1)) / det;

    float t0 = M(0, 3), t1 = M(1, 3), t2 = M(2, 3);
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            out[c * 4 + r] = inv[r][c];
        // The inverse of p' = A·p + t is A⁻¹·p' - A⁻¹·t, so the translation goes through the
        // inverted 3x3 part and is negated.
        out[12 + r] = -(inv[r][0] * t0 + inv[r][1] * t1 + inv[r][2] * t2);
        out[r * 4 + 3] = 0.0f;
    }
    out[15] = 1.0f;
    return true;
}

bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon)
{
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.m_Data[i] - b.m_Data[i]) <= epsilon))
            return false;
    return true;
}

// Judges by the lengths of the three axes alone, so a mirrored or sheared matrix whose axes have
// length 1 still gives 0.
int ClassifyMatrixScale(const Matrix4x4f& m, float epsilon)
{
    float s0 = SqrMagnitude(m.GetAxisX());
    float s1 = SqrMagnitude(m.GetAxisY());
    float s2 = SqrMagnitude(m.GetAxisZ());
    float lo = std::fmin(std::fmin(s0, s1), s2);
    float hi = std::fmax(std::fmax(s0, s1), s2);
    // Compares squared lengths, which saves the roots; near 1 this allows a length error of about
    // half of epsilon.
    if (lo >= 1.0f - epsilon && hi <= 1.0f + epsilon)
        return 0;
    // Compares the ratio of longest to shortest axis: lengths 2, 2, 2 give 1 and return 1, while
    // 1, 1, 2 give 2 and return 2. A zero axis skips the division and counts as non-uniform.
    if (lo != 0.0f && std::sqrt(hi) / std::sqrt(lo) < 1.0f + epsilon)
        return 1;
    return 2;
}

// Applies `apply` to `count` points read and written at the strides, each
// copied in and out so that the strides need not keep them aligned.
template<class Apply>
static void TransformStridedPoints(const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count, Apply apply)
{
    // The strides are in bytes, so the pointers advance as bytes. Each point is read before its
    // result is written, so in-place use works when both strides are equal.
    const unsigned char* src = reinterpret_cast<const unsigned char*>(in);
    unsigned char* dst = reinterpret_cast<unsigned char*>(out);
    for (int i = 0; i < count; ++i, src += inStride, dst += outStride)
    {
        Vector3f v;
        memcpy(&v, src, sizeof(v));
        Vector3f r = apply(v);
        memcpy(dst, &r, sizeof(r));
    }
}

// For directions: the translation is left out, and the results are not normalised again.
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count)
{
    TransformStridedPoints(in, inStride, out, outStride, count, [&](const Vector3f& v) { return m.MultiplyVector3(v); });
}

// For positions: the translation is added, and there is no perspective divide.
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count)
{
    TransformStridedPoints(in, inStride, out, outStride, count, [&](const Vector3f& v) { return m.MultiplyPoint3(v); });
}
