/*
 * Implements rotation and 4x4 matrix arithmetic, partly in place and partly through engine calls.
 * Engine calls take structs by address and write their answer through the last pointer into a
 * zeroed local. Euler angles are degrees for callers and radians at the engine boundary, so each
 * public Euler method converts on its way in or out. Matrix cells are addressed as row, then
 * column, and vectors count as columns, which puts a translation in the last column.
 */
#include <cmath>

#include "Managed/VelmoEngine/InternalCalls.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/ValueTypeText.h"
#include "Managed/VelmoEngine/ValueTypes.h"

namespace VelmoEngine
{
// ---- Quaternion ----------------------------------------------------------------

const Quaternion Quaternion::identityQuaternion = {0.0f, 0.0f, 0.0f, 1.0f};

// Expands the quaternion into a 3x3 rotation matrix and applies it. The rotation is taken to have
// unit length and is not normalised. For 90 degrees about z, z and w are about 0.7071, so zz and
// wz are both 1 and the point (1, 0, 0) becomes (0, 1, 0).
Vector3 Quaternion::op_MultiplyPoint(Quaternion rotation, Vector3 point)
{
    // These are the doubled components, so each product below already carries the factor 2 of the
    // matrix formula.
    float x = rotation.x * 2.0f, y = rotation.y * 2.0f, z = rotation.z * 2.0f;
    float xx = rotation.x * x, yy = rotation.y * y, zz = rotation.z * z;
    float xy = rotation.x * y, xz = rotation.x * z, yz = rotation.y * z;
    float wx = rotation.w * x, wy = rotation.w * y, wz = rotation.w * z;
    Vector3 r;
    r.x = (1.0f - (yy + zz)) * point.x + (xy - wz) * point.y + (xz + wy) * point.z;
    r.y = (xy + wz) * point.x + (1.0f - (xx + zz)) * point.y + (yz - wx) * point.z;
    r.z = (xz - wy) * point.x + (yz + wx) * point.y + (1.0f - (xx + yy)) * point.z;
    return r;
}

// A quaternion and its negative are the same rotation, hence the absolute value. The cap at 1
// matters because rounding can lift the dot product slightly above it, where acos gives NaN. acos
// yields half the angle: a dot of 0.7071 gives 45 degrees, doubled to 90, and the result stays
// between 0 and 180.
float Quaternion::Angle(Quaternion a, Quaternion b)
{
    float dot = Dot(a, b);
    return std::acos(Mathf::Min(Mathf::Abs(dot), 1.0f)) * 2.0f * 57.29578f;
}

// Turns the step into a fraction of the whole angle: 90 degrees apart with a step of 30 gives a
// third, and a step of 120 is capped at 1. Equal rotations return early, which avoids dividing by
// zero. Only the upper end is capped, so a negative step passes a negative fraction on.
Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta)
{
    float angle = Angle(from, to);
    if (angle == 0.0f)
        return to;
    return SlerpUnclamped(from, to, Mathf::Min(1.0f, maxDegreesDelta / angle));
}

// Shifts each angle by at most one turn: -90 becomes 270, but -400 only becomes -40. The limits
// leave a small tolerance around 0 and 360, so -0.003 stays as it is and 359.996 becomes about
// -0.004; a result can therefore be slightly negative.
Vector3 Quaternion::Internal_MakePositive(Vector3 euler)
{
    const float negativeFlip = -0.005729578f;
    const float positiveFlip = 359.99426f;
    // Indexing from x needs x, y and z to lie next to each other in that order.
    float* c = &euler.x;
    for (int i = 0; i < 3; ++i)
    {
        if (c[i] < negativeFlip)
            c[i] += 360.0f;
        else if (c[i] > positiveFlip)
            c[i] -= 360.0f;
    }
    return euler;
}

// Conversion to degrees comes before the wrap, whose limits are in degrees.
Vector3 Quaternion::get_eulerAngles() { return Internal_MakePositive(Internal_ToEulerRad(*this) * 57.29578f); }

// Replaces all four components. The angles read back may differ from those set, since a -90 from
// the engine is reported as 270.
void Quaternion::set_eulerAngles(Vector3 value) { *this = Internal_FromEulerRad(value * 0.017453292f); }

Quaternion Quaternion::Euler(float x, float y, float z) { return Internal_FromEulerRad(Vector3{x, y, z} * 0.017453292f); }

Quaternion Quaternion::EulerVector(Vector3 euler) { return Internal_FromEulerRad(euler * 0.017453292f); }

namespace
{
// The four interpolation calls share this function type. The macro joins adjacent string literals,
// so its argument must be a quoted literal.
typedef void (*QuaternionPairCall)(Quaternion*, Quaternion*, float, Quaternion*);
#define VELMO_QUATERNION_PAIR(Name)                                                                                              \
    "VelmoEngine.Quaternion::INTERNAL_CALL_" Name                                                                                \
    "(VelmoEngine.Quaternion&,VelmoEngine.Quaternion&,System.Single,VelmoEngine.Quaternion&)"
}

// Angle and axis go to the engine without unit conversion or normalising on this side.
Quaternion Quaternion::AngleAxis(float angle, Vector3 axis)
{
    static InternalCall<void (*)(float, Vector3*, Quaternion*)> s_Call(
        "VelmoEngine.Quaternion::INTERNAL_CALL_AngleAxis(System.Single,VelmoEngine.Vector3&,VelmoEngine.Quaternion&)");
    Quaternion result = {};
    s_Call(angle, &axis, &result);
    return result;
}

Quaternion Quaternion::FromToRotation(Vector3 fromDirection, Vector3 toDirection)
{
    static InternalCall<void (*)(Vector3*, Vector3*, Quaternion*)> s_Call(
        "VelmoEngine.Quaternion::INTERNAL_CALL_FromToRotation(VelmoEngine.Vector3&,VelmoEngine.Vector3&,VelmoEngine.Quaternion&)");
    Quaternion result = {};
    s_Call(&fromDirection, &toDirection, &result);
    return result;
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 upwards)
{
    static InternalCall<void (*)(Vector3*, Vector3*, Quaternion*)> s_Call(
        "VelmoEngine.Quaternion::INTERNAL_CALL_LookRotation(VelmoEngine.Vector3&,VelmoEngine.Vector3&,VelmoEngine.Quaternion&)");
    Quaternion result = {};
    s_Call(&forward, &upwards, &result);
    return result;
}

Quaternion Quaternion::LookRotationForward(Vector3 forward) { return LookRotation(forward, Vector3::upVector); }

// t is forwarded untouched; nothing on this side limits it to 0 to 1.
Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t)
{
    static InternalCall<QuaternionPairCall> s_Call(VELMO_QUATERNION_PAIR("Slerp"));
    Quaternion result = {};
    s_Call(&a, &b, t, &result);
    return result;
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t)
{
    static InternalCall<QuaternionPairCall> s_Call(VELMO_QUATERNION_PAIR("SlerpUnclamped"));
    Quaternion result = {};
    s_Call(&a, &b, t, &result);
    return result;
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t)
{
    static InternalCall<QuaternionPairCall> s_Call(VELMO_QUATERNION_PAIR("Lerp"));
    Quaternion result = {};
    s_Call(&a, &b, t, &result);
    return result;
}

Quaternion Quaternion::LerpUnclamped(Quaternion a, Quaternion b, float t)
{
    static InternalCall<QuaternionPairCall> s_Call(VELMO_QUATERNION_PAIR("LerpUnclamped"));
    Quaternion result = {};
    s_Call(&a, &b, t, &result);
    return result;
}

Quaternion Quaternion::Inverse(Quaternion rotation)
{
    static InternalCall<void (*)(Quaternion*, Quaternion*)> s_Call(
        "VelmoEngine.Quaternion::INTERNAL_CALL_Inverse(VelmoEngine.Quaternion&,VelmoEngine.Quaternion&)");
    Quaternion result = {};
    s_Call(&rotation, &result);
    return result;
}

Vector3 Quaternion::Internal_ToEulerRad(Quaternion rotation)
{
    static InternalCall<void (*)(Quaternion*, Vector3*)> s_Call(
        "VelmoEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad(VelmoEngine.Quaternion&,VelmoEngine.Vector3&)");
    Vector3 result = {};
    s_Call(&rotation, &result);
    return result;
}

Quaternion Quaternion::Internal_FromEulerRad(Vector3 euler)
{
    static InternalCall<void (*)(Vector3*, Quaternion*)> s_Call(
        "VelmoEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad(VelmoEngine.Vector3&,VelmoEngine.Quaternion&)");
    Quaternion result = {};
    s_Call(&euler, &result);
    return result;
}

// A null from UnboxedAs means there is no quaternion to compare with, and the answer is false.
bool Quaternion::Equals(XentraObject* other)
{
    const Quaternion* o = UnboxedAs<Quaternion>(other);
    return o && EqualsValue(*o);
}

// Passes the address of x with a count of 4, which relies on x, y, z and w being adjacent. With
// one decimal, different rotations can print alike.
XentraString* Quaternion::ToString() { return FormatFloats("({0:F1}, {1:F1}, {2:F1}, {3:F1})", &x, 4); }

// ---- Matrix4x4 -------------------------------------------------------------------

const Matrix4x4 Matrix4x4::zeroMatrix = {};
const Matrix4x4 Matrix4x4::identityMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Each vector fills one column, so a column3 of (5, 6, 7, 1) lands where Translate puts its
// offsets.
void Matrix4x4::Ctor(Vector4 column0, Vector4 column1, Vector4 column2, Vector4 column3)
{
    const Vector4* columns[4] = {&column0, &column1, &column2, &column3};
    for (int c = 0; c < 4; ++c)
    {
        At(0, c) = columns[c]->x;
        At(1, c) = columns[c]->y;
        At(2, c) = columns[c]->z;
        At(3, c) = columns[c]->w;
    }
}

// Each cell is a row of lhs times a column of rhs, so rhs acts first on a vector. Translating by 5
// on x times scaling by 2 keeps the offset at 5; the reverse order makes it 10.
Matrix4x4 Matrix4x4::op_Multiply(Matrix4x4 lhs, Matrix4x4 rhs)
{
    Matrix4x4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.At(i, j) = lhs.At(i, 0) * rhs.At(0, j) + lhs.At(i, 1) * rhs.At(1, j) + lhs.At(i, 2) * rhs.At(2, j) + lhs.At(i, 3) * rhs.At(3, j);
    return r;
}

Matrix4x4 Matrix4x4::Scale(Vector3 v)
{
    Matrix4x4 m = zeroMatrix;
    m.m00 = v.x;
    m.m11 = v.y;
    m.m22 = v.z;
    // Keeps the fourth component of a transformed vector unchanged; zeroMatrix would have cleared
    // it.
    m.m33 = 1.0f;
    return m;
}

Matrix4x4 Matrix4x4::Translate(Vector3 v)
{
    Matrix4x4 m = identityMatrix;
    m.m03 = v.x;
    m.m13 = v.y;
    m.m23 = v.z;
    return m;
}

// The range test precedes the cell reads, so an index such as 4 raises instead of reaching At.
Vector4 Matrix4x4::GetColumn(int32_t index)
{
    if (index < 0 || index > 3)
        RaiseIndexOutOfRange("Invalid column index!");
    return {At(0, index), At(1, index), At(2, index), At(3, index)};
}

Matrix4x4 Matrix4x4::Inverse(Matrix4x4 m)
{
    static InternalCall<void (*)(Matrix4x4*, Matrix4x4*)> s_Call(
        "VelmoEngine.Matrix4x4::INTERNAL_CALL_Inverse(VelmoEngine.Matrix4x4&,VelmoEngine.Matrix4x4&)");
    Matrix4x4 result = {};
    s_Call(&m, &result);
    return result;
}

Matrix4x4 Matrix4x4::TRS(Vector3 pos, Quaternion q, Vector3 s)
{
    static InternalCall<void (*)(Vector3*, Quaternion*, Vector3*, Matrix4x4*)> s_Call(
        "VelmoEngine.Matrix4x4::INTERNAL_CALL_TRS(VelmoEngine.Vector3&,VelmoEngine.Quaternion&,VelmoEngine.Vector3&,"
        "VelmoEngine.Matrix4x4&)");
    Matrix4x4 result = {};
    s_Call(&pos, &q, &s, &result);
    return result;
}

bool Matrix4x4::Equals(XentraObject* other)
{
    const Matrix4x4* o = UnboxedAs<Matrix4x4>(other);
    if (!o)
        return false;
    // GetColumn is not a const method, so the comparison needs a modifiable copy of the unboxed
    // matrix.
    Matrix4x4 copy = *o;
    for (int32_t i = 0; i < 4; ++i)
        if (!GetColumn(i).EqualsValue(copy.GetColumn(i)))
            return false;
    return true;
}

// The differing shifts make column order count, so swapping two columns usually changes the hash.
int32_t Matrix4x4::GetHashCode()
{
    return GetColumn(0).GetHashCode() ^ HashShl(GetColumn(1).GetHashCode(), 2) ^ (GetColumn(2).GetHashCode() >> 2) ^
           (GetColumn(3).GetHashCode() >> 1);
}

XentraString* Matrix4x4::ToString()
{
    // The format prints row by row, so cells are first gathered in that order: row 1, column 0
    // goes to rows[4] and fills {4}.
    float rows[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            rows[r * 4 + c] = At(r, c);
    return FormatFloats("{0:F5}\t{1:F5}\t{2:F5}\t{3:F5}\n{4:F5}\t{5:F5}\t{6:F5}\t{7:F5}\n{8:F5}\t{9:F5}\t{10:F5}\t{11:F5}\n"
                        "{12:F5}\t{13:F5}\t{14:F5}\t{15:F5}\n",
                        rows, 16);
}
} // namespace VelmoEngine
