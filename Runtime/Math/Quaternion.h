/*
 * Stores a rotation as four floats and supplies the inline algebra on it: product, conjugate,
 * length and normalisation. The conversions to and from matrices and Euler angles are only
 * declared here. Inverse and RotateVectorByQuat rely on unit length, so a quaternion that may have
 * drifted has to be normalised before it reaches them.
 */
#pragma once
// Rotation quaternion (x, y, z vector part, w scalar part) and the
// conversions between quaternions, matrices and Euler angles.

#include <cmath>

#include "Runtime/Math/Float4Components.h"
#include "Runtime/Math/Vector3.h"

class Matrix3x3f;
class Matrix4x4f;

struct Quaternionf : Float4Components<Quaternionf>
{
    // Defaults to the identity rotation (w = 1), unlike Vector4f, whose default is all zeros; a
    // zero quaternion could not be normalised.
    constexpr Quaternionf() : Float4Components(0.0f, 0.0f, 0.0f, 1.0f) {}
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : Float4Components(inX, inY, inZ, inW) {}

    Quaternionf& operator/=(float s) { x /= s; y /= s; z /= s; w /= s; return *this; }

    // Serialized as "Quaternionf" with one float field per component.
    static const char* GetTypeString() { return "Quaternionf"; }

    static Quaternionf identity() { return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }
};

inline Quaternionf operator/(const Quaternionf& a, float s) { return Quaternionf(a.x / s, a.y / s, a.z / s, a.w / s); }

// Hamilton product: the rotation b applied first, then a.
inline Quaternionf operator*(const Quaternionf& a, const Quaternionf& b)
{
    // Operand order matters: for a = (1, 0, 0, 0) and b = (0, 1, 0, 0) the z term is 1 · 1, so a·b
    // is (0, 0, 1, 0), while b·a is (0, 0, −1, 0).
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                       a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                       a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
                       a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

inline float SqrMagnitude(const Quaternionf& q) { return Dot(q, q); }
inline float Magnitude(const Quaternionf& q) { return std::sqrt(Dot(q, q)); }
// Divides without testing the length, so q must not be zero; NormalizeSafe covers that case.
inline Quaternionf Normalize(const Quaternionf& q) { return q / Magnitude(q); }
inline Quaternionf Conjugate(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, q.w); }
// The conjugate equals the inverse only at unit length, because no division by the squared length
// is done.
inline Quaternionf Inverse(const Quaternionf& q) { return Conjugate(q); }
inline bool IsFinite(const Quaternionf& q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }
inline Quaternionf NormalizeSafe(const Quaternionf& q)
{
    float m = Magnitude(q);
    // A length under 0.00001 yields the identity instead of a division by nearly zero.
    return m < 0.00001f ? Quaternionf::identity() : q / m;
}

// Rotates a vector by a unit quaternion.
Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v);

// Rotation orders of the Euler conversions (quaternion product A·B·C).
enum RotationOrder
{
    kOrderZYX = 0,
    kOrderYZX = 1,
    kOrderXZY = 2,
    kOrderZXY = 3,
    kOrderYXZ = 4,
    kOrderXYZ = 5,
    // Equals the number of orders because their values run from 0 without gaps.
    kRotationOrderCount = 6,
    // An alias of value 4: read with operator*, Y·X·Z turns about z first, then x, then y.
    kDefaultRotationOrder = kOrderYXZ
};

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& m);
void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& m);
void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q);
void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& q);
Quaternionf EulerToQuaternion(const Vector3f& eulerRadians, RotationOrder order = kDefaultRotationOrder);
Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder order = kDefaultRotationOrder);
Quaternionf Slerp(const Quaternionf& a, const Quaternionf& b, float t);
Quaternionf MultiplyQuaternions3(const Quaternionf& a, const Quaternionf& b, const Quaternionf& c);
bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f* out);
bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf* out);
void FromToRotationMatrix(const Vector3f& fromUnit, const Vector3f& toUnit, Matrix3x3f& out);
Quaternionf FromToRotation(const Vector3f& from, const Vector3f& to);
