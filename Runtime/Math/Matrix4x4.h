/*
 * Gives direct access to sixteen public floats together with the builders and products that work
 * on them. Builders returning a reference replace the whole matrix, whereas Scale, Translate and
 * *= multiply onto the right of what is there. SetPosition, SetColumn and SetRow change just their
 * own elements. The free functions write their result through out, and the inverters also report
 * by their return value whether an inverse was found.
 */
#pragma once
// 4x4 float matrix, column-major: element (row r, column c) at index c·4 + r.
// Points are column vectors multiplied on the right (p' = M·p); the
// translation lives in column 3 (indices 12, 13, 14).

#include <cstddef>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

// These are used by reference only, so a declaration is enough and their headers need not be
// included here.
class Matrix3x3f;
struct Quaternionf;

class Matrix4x4f
{
public:
    // Indices 0-2, 4-6 and 8-10 are the x, y and z axes, 12-14 the position, and 3, 7, 11 and 15
    // the bottom row. Much of the code indexes these directly, so the layout cannot change on its
    // own.
    float m_Data[16];

    // Leaves the elements unset to save the writes; a matrix made this way must be filled before
    // it is read.
    Matrix4x4f() {}
    enum InitIdentity { kIdentity };
    // The tag selects this constructor over the one that leaves the elements unset; constexpr is
    // what lets the shared identity be built at compile time.
    constexpr explicit Matrix4x4f(InitIdentity) : m_Data{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
    // The 16 floats in storage (column-major) order.
    explicit Matrix4x4f(const float data[16]);
    explicit Matrix4x4f(const Matrix3x3f& m) { SetFromMatrix3x3(m); }

    // Get(1, 3) is index 3 * 4 + 1 = 13, the y translation.
    float& Get(int row, int column) { return m_Data[column * 4 + row]; }
    const float& Get(int row, int column) const { return m_Data[column * 4 + row]; }
    // A flat index from 0 to 15 in storage order, not a row: m[1] is row 1 of column 0.
    float& operator[](int index) { return m_Data[index]; }
    const float& operator[](int index) const { return m_Data[index]; }
    float* GetPtr() { return m_Data; }
    const float* GetPtr() const { return m_Data; }

    // The axes are the columns, so they carry the scale and have unit length only in a matrix
    // without scale.
    Vector3f GetAxisX() const { return Vector3f(m_Data[0], m_Data[1], m_Data[2]); }
    Vector3f GetAxisY() const { return Vector3f(m_Data[4], m_Data[5], m_Data[6]); }
    Vector3f GetAxisZ() const { return Vector3f(m_Data[8], m_Data[9], m_Data[10]); }
    Vector3f GetPosition() const { return Vector3f(m_Data[12], m_Data[13], m_Data[14]); }
    Vector4f GetColumn(int c) const { return Vector4f(m_Data[c * 4], m_Data[c * 4 + 1], m_Data[c * 4 + 2], m_Data[c * 4 + 3]); }
    // Neighbours in a row lie four floats apart.
    Vector4f GetRow(int r) const { return Vector4f(m_Data[r], m_Data[r + 4], m_Data[r + 8], m_Data[r + 12]); }
    void SetColumn(int c, const Vector4f& v) { m_Data[c * 4] = v.x; m_Data[c * 4 + 1] = v.y; m_Data[c * 4 + 2] = v.z; m_Data[c * 4 + 3] = v.w; }
    void SetRow(int r, const Vector4f& v) { m_Data[r] = v.x; m_Data[r + 4] = v.y; m_Data[r + 8] = v.z; m_Data[r + 12] = v.w; }
    // Touches three elements; the bottom right one keeps its value.
    void SetPosition(const Vector3f& v) { m_Data[12] = v.x; m_Data[13] = v.y; m_Data[14] = v.z; }
    float GetAxisXLength() const;

    Matrix4x4f& SetIdentity();
    Matrix4x4f& SetZero();
    Matrix4x4f& SetFromMatrix3x3(const Matrix3x3f& m);
    Matrix4x4f& SetBasis(const Vector3f& a, const Vector3f& b, const Vector3f& c);
    Matrix4x4f& SetBasisTransposed(const Vector3f& a, const Vector3f& b, const Vector3f& c);
    Matrix4x4f& SetPositionAndAxes(const Vector3f& position, const Vector3f& xAxis, const Vector3f& yAxis, const Vector3f& zAxis);
    Matrix4x4f& SetScale(const Vector3f& v);
    Matrix4x4f& Scale(const Vector3f& v);
    Matrix4x4f& SetTranslate(const Vector3f& v);
    Matrix4x4f& Translate(const Vector3f& v);
    Matrix4x4f& SetTR(const Vector3f& position, const Quaternionf& rotation);
    Matrix4x4f& SetTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    Matrix4x4f& SetTRInverse(const Vector3f& position, const Quaternionf& rotation);
    Matrix4x4f& operator*=(const Matrix4x4f& b);
    Matrix4x4f& Transpose();
    float GetDeterminant() const;
    Matrix4x4f& SetPerspective(float fovyDegrees, float aspect, float zNear, float zFar);
    Matrix4x4f& SetPerspectiveCotan(float cotangent, float zNear, float zFar);
    Matrix4x4f& SetOrtho(float left, float right, float bottom, float top, float zNear, float zFar);
    void ChangeDepthRange(float zNear, float zFar);

    // Treats the point as having w = 1 and ignores the bottom row. For a projection matrix use
    // PerspectiveMultiplyPoint3.
    Vector3f MultiplyPoint3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z + m_Data[12],
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z + m_Data[13],
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z + m_Data[14]);
    }
    // Treats the vector as having w = 0, so the translation has no effect. Surface normals under
    // non-uniform scale need the inverse transpose instead.
    Vector3f MultiplyVector3(const Vector3f& v) const
    {
        return Vector3f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z);
    }
    // The full product, bottom row included and without a divide.
    Vector4f MultiplyVector4(const Vector4f& v) const
    {
        return Vector4f(m_Data[0] * v.x + m_Data[4] * v.y + m_Data[8] * v.z + m_Data[12] * v.w,
                        m_Data[1] * v.x + m_Data[5] * v.y + m_Data[9] * v.z + m_Data[13] * v.w,
                        m_Data[2] * v.x + m_Data[6] * v.y + m_Data[10] * v.z + m_Data[14] * v.w,
                        m_Data[3] * v.x + m_Data[7] * v.y + m_Data[11] * v.z + m_Data[15] * v.w);
    }
    // Point with the perspective divide; false (and zero) when |w| ≤ 1e-7.
    bool PerspectiveMultiplyPoint3(const Vector3f& v, Vector3f& out) const;

    // Serialized as "Matrix4x4f" with the fields "e00" … "e33" (row, column).
    static const char* GetTypeString() { return "Matrix4x4f"; }
    static bool MightContainPPtr() { return false; }
    static constexpr size_t GetMinimumSerializedSize() { return 16 * sizeof(float); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        // Goes row by row although storage runs by column: the second value sent is e01, which is
        // m_Data[4]. Writing the array out in storage order would transpose the data.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                transfer.Transfer(Get(r, c), kNames[r * 4 + c]);
    }

    static const Matrix4x4f identity;
};

Matrix4x4f operator*(const Matrix4x4f& a, const Matrix4x4f& b);
// out = A·B with both bottom rows taken as 0, 0, 0, 1.
void MultiplyMatrices3x4(const Matrix4x4f& a, const Matrix4x4f& b, Matrix4x4f& out);
// Handles any invertible matrix, projections included. When it returns false, out is all zero.
bool InvertMatrix4x4Full(const float* in, float* out);
// Cheaper, for matrices with the bottom row 0, 0, 0, 1; on failure it also zeroes out and returns
// false.
bool InvertMatrix4x4General3D(const float* in, float* out);
inline bool InvertMatrix4x4Full(const Matrix4x4f& in, Matrix4x4f& out) { return InvertMatrix4x4Full(in.m_Data, out.m_Data); }
inline bool InvertMatrix4x4General3D(const Matrix4x4f& in, Matrix4x4f& out) { return InvertMatrix4x4General3D(in.m_Data, out.m_Data); }
// The tolerance is absolute and per element. Near 1000 neighbouring floats are about 6e-5 apart,
// so the default then accepts only equal values.
bool CompareApproximately(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon = 0.00001f);
// 0 no scale, 1 uniform scale, 2 non-uniform scale.
int ClassifyMatrixScale(const Matrix4x4f& m, float epsilon = 0.00001f);
// Strides are in bytes from one vector to the next, which allows interleaved vertex data.
void TransformPoints3x3(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count);
void TransformPoints3x4(const Matrix4x4f& m, const Vector3f* in, size_t inStride, Vector3f* out, size_t outStride, int count);
