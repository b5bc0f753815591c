#pragma once
// 3x3 float matrix, column-major: element (row r, column c) at index c·3 + r.

#include "Runtime/Math/Vector3.h"

class Matrix4x4f;

class Matrix3x3f
{
public:
    float m_Data[9];

    Matrix3x3f() {}
    enum InitIdentity { kIdentity };
    enum InitZero { kZero };
    constexpr explicit Matrix3x3f(InitIdentity) : m_Data{1, 0, 0, 0, 1, 0, 0, 0, 1} {}
    constexpr explicit Matrix3x3f(InitZero) : m_Data{0, 0, 0, 0, 0, 0, 0, 0, 0} {}
    Matrix3x3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22)
    {
        Get(0, 0) = m00; Get(0, 1) = m01; Get(0, 2) = m02;
        Get(1, 0) = m10; Get(1, 1) = m11; Get(1, 2) = m12;
        Get(2, 0) = m20; Get(2, 1) = m21; Get(2, 2) = m22;
    }
    explicit Matrix3x3f(const Matrix4x4f& m) { FromMatrix4x4(m); }

    float& Get(int row, int column) { return m_Data[column * 3 + row]; }
    const float& Get(int row, int column) const { return m_Data[column * 3 + row]; }
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    Vector3f GetColumn(int c) const { return Vector3f(m_Data[c * 3], m_Data[c * 3 + 1], m_Data[c * 3 + 2]); }
    void SetColumn(int c, const Vector3f& v) { m_Data[c * 3] = v.x; m_Data[c * 3 + 1] = v.y; m_Data[c * 3 + 2] = v.z; }

    Matrix3x3f& SetIdentity();
    Matrix3x3f& SetZero();
    Matrix3x3f& FromMatrix4x4(const Matrix4x4f& m);
    // Multiplies columns 0, 1, 2 by v.x, v.y, v.z (M·S).
    Matrix3x3f& Scale(const Vector3f& v);
    Matrix3x3f& operator*=(const Matrix3x3f& b);
    Matrix3x3f& Transpose();
    // Inverse through the 4×4 general inverse; false (and all zeros) when singular.
    bool Invert();
    // The rotation of the polar decomposition (Matrix3x3Rotation.cpp).
    static Matrix3x3f ExtractRotation(const Matrix3x3f& m);
    // The inverse of any matrix, singular ones included: scaled to unit
    // size, by the adjugate when |det| > 1e-6, else the pseudo-inverse;
    // zero when the matrix is (Matrix3x3Inverse.cpp).
    static Matrix3x3f InvertGeneral(const Matrix3x3f& m);
    bool InvertTranspose();
    Matrix3x3f& SetAxisAngle(const Vector3f& unitAxis, float radians);

    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[3] * v.y + m_Data[6] * v.z,
                        m_Data[1] * v.x + m_Data[4] * v.y + m_Data[7] * v.z,
                        m_Data[2] * v.x + m_Data[5] * v.y + m_Data[8] * v.z);
    }
    Vector3f MultiplyPoint3(const Vector3f& v) const { return MultiplyVector3(v); }
    // Transposed multiply (the inverse of a rotation).
    Vector3f InverseMultiplyVector3Affine(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[1] * v.y + m_Data[2] * v.z,
                        m_Data[3] * v.x + m_Data[4] * v.y + m_Data[5] * v.z,
                        m_Data[6] * v.x + m_Data[7] * v.y + m_Data[8] * v.z);
    }

    static const Matrix3x3f identity;
    static const Matrix3x3f zero;
};

Matrix3x3f operator*(const Matrix3x3f& a, const Matrix3x3f& b);
// Euler angles in radians, default order (Ry·Rx·Rz).
void EulerToMatrix(const Vector3f& eulerRadians, Matrix3x3f& out);
