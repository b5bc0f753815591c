/*
 * Does the arithmetic on small plain structs that are mostly passed and returned by value. The
 * static op_ methods hold the formulas and the C++ operators forward to them, so both spellings
 * give the same result. Set-up work sits in the Ctor methods, so a brace-built value skips it,
 * such as the normalizing done by Ray and Plane. The float vectors compare in two ways:
 * op_Equality accepts a small distance, while EqualsValue wants equal components. Larger types
 * lean on smaller ones, as Bounds and Plane do on Vector3 and Color's comparison and hash on
 * Vector4. The wrapper classes at the end are objects instead, and hold a native pointer that is
 * null until it is set.
 */
#pragma once
// The engine API's value types as managed data: vectors, quaternions,
// colours, rectangles, boxes, matrices, layer masks and property names,
// held inline in the objects and arrays that declare them, and the wrapper
// classes of the engine values that live natively (curves, gradients, rect
// offsets). Script fields of these classes are serialized by the script
// field transfer, which recognises them by their exact managed class; the
// members below are laid out in the order it reads and writes them.
// Arithmetic computed here follows the managed API's single-precision
// formulas in their order of additions; rotation constructions,
// interpolations, inverses and box queries go to the engine through
// internal calls.

#include <cmath>
#include <cstdint>

#include "Platform/Xentra/XentraObject.h"

// A forward declaration is enough, since the header only passes a pointer to it.
class XentraImage;

namespace VelmoEngine
{
// The float of a value's hash: its bit pattern read as int32.
inline int32_t FloatHash(float f)
{
    int32_t bits;
    // The bytes are copied because reading a float through an int pointer breaks the aliasing
    // rules. 1.0f gives 0x3F800000, which is 1065353216, and a float with its sign bit set gives a
    // negative int.
    __builtin_memcpy(&bits, &f, sizeof(bits));
    return bits;
}
// Left shifts of hashes wrap as the runtime's int arithmetic does.
inline int32_t HashShl(int32_t h, int n) { return static_cast<int32_t>(static_cast<uint32_t>(h) << n); }
// Float equality where NaN equals NaN (the runtime's Single.Equals).
inline bool FloatEquals(float a, float b) { return a == b || (a != a && b != b); }

// Vector2 only declares its conversions to and from Vector3, so the bare name will do here. Their
// bodies need the full type and can't stand inside Vector2.
struct Vector3;

struct Vector2
{
    float x, y;

    // A struct is still incomplete inside its own body, so these constants can only be declared
    // here and are defined elsewhere.
    static const Vector2 zeroVector, oneVector, upVector, downVector, leftVector, rightVector, positiveInfinityVector,
        negativeInfinityVector;

    // An ordinary method, not a C++ constructor, which keeps the struct an aggregate. The returns
    // of the form {x, y} throughout this header rely on that, and a real constructor added here
    // would change what those braces mean.
    void Ctor(float inX, float inY) { x = inX; y = inY; }
    // Inline: the rects' layout setters index their vectors by axis.
    float get_Item(int32_t index)
    {
        if (index == 0)
            return x;
        if (index == 1)
            return y;
        // No return follows because the call is marked noreturn. An index other than 0 or 1,
        // negative ones included, ends here.
        RaiseVector2IndexOutOfRange();
    }
    void set_Item(int32_t index, float value)
    {
        if (index == 0)
            x = value;
        else if (index == 1)
            y = value;
        else
            RaiseVector2IndexOutOfRange();
    }
    [[noreturn]] static void RaiseVector2IndexOutOfRange();
    // Inline, as the other arithmetic here: the game's per-mark and
    // per-frame paths call these from native code.
    static Vector2 Lerp(Vector2 a, Vector2 b, float t)
    {
        // Clamps t to 0..1, so the result stays between a and b: from 2 to 10, t = 0.25 gives 4
        // and t = 1.5 gives 10. A NaN t fails both comparisons and passes through into the result.
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
    static Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
    void Normalize();
    // Works on a copy, so the vector it is called on keeps its length, whereas Normalize changes
    // the object itself.
    Vector2 get_normalized() { Vector2 v = *this; v.Normalize(); return v; }
    float get_magnitude() { return std::sqrt(x * x + y * y); }
    // Leaves out the square root, which is enough for comparing lengths. Compare it with a squared
    // limit: for a limit of 5, test against 25.
    float get_sqrMagnitude() { return x * x + y * y; }
    static float SqrMagnitude(Vector2 v) { return v.x * v.x + v.y * v.y; }
    static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
    static float Angle(Vector2 from, Vector2 to);
    static float SignedAngle(Vector2 from, Vector2 to);
    static float Distance(Vector2 a, Vector2 b) { return op_Subtraction(a, b).get_magnitude(); }
    static Vector2 ClampMagnitude(Vector2 v, float maxLength);
    static Vector2 op_Addition(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
    static Vector2 op_Subtraction(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
    static Vector2 op_UnaryNegation(Vector2 a) { return {-a.x, -a.y}; }
    static Vector2 op_Multiply(Vector2 a, float d) { return {a.x * d, a.y * d}; }
    static Vector2 op_MultiplyScalar(float d, Vector2 a) { return {a.x * d, a.y * d}; }
    // Division by zero does not raise anything here; it gives infinities, or NaN for a zero
    // component.
    static Vector2 op_Division(Vector2 a, float d) { return {a.x / d, a.y / d}; }
    // Equal means closer than about 1e-5, tested on squared lengths. A difference of 0.000005 in x
    // gives 2.5e-11 and passes, one of 0.00002 gives 4e-10 and fails. The relation isn't
    // transitive, since small steps add up. With the same infinite component on both sides the
    // difference is NaN and the answer is false, though EqualsValue says true.
    static bool op_Equality(Vector2 a, Vector2 b)
    {
        float dx = a.x - b.x, dy = a.y - b.y;
        return dx * dx + dy * dy < 9.99999944e-11f;
    }
    static bool op_Inequality(Vector2 a, Vector2 b) { return !op_Equality(a, b); }
    static Vector2 op_ImplicitFromVector3(Vector3 v);
    static Vector3 op_ImplicitToVector3(Vector2 v);
    // Returns a copy. The getters such as get_magnitude are not const, so they can be called on
    // this copy but not on zeroVector directly.
    static Vector2 get_zero() { return zeroVector; }
    static Vector2 get_one() { return oneVector; }
    static Vector2 get_up() { return upVector; }
    static Vector2 get_down() { return downVector; }
    static Vector2 get_right() { return rightVector; }
    bool Equals(XentraObject* other);
    // The comparison without tolerance: components must be equal, or both NaN. Vectors that
    // op_Equality accepts as near enough can differ here.
    bool EqualsValue(const Vector2& o) const { return FloatEquals(x, o.x) && FloatEquals(y, o.y); }
    // The shift keeps x and y from being interchangeable, so (1, 2) and (2, 1) don't cancel to the
    // same hash. It goes through HashShl because the bits of a negative float form a negative int,
    // and shifting that left directly was undefined before C++20.
    int32_t GetHashCode() { return FloatHash(x) ^ HashShl(FloatHash(y), 2); }
    XentraString* ToString();
};

struct Vector2Int
{
    int32_t x, y;

    static const Vector2Int zeroVector, oneVector, upVector, downVector, leftVector, rightVector;

    void Ctor(int32_t inX, int32_t inY) { x = inX; y = inY; }
    int32_t get_x() { return x; }
    int32_t get_y() { return y; }
    bool Equals(XentraObject* other);
    // For (1, 2) this is 1 ^ 8 = 9, and for (2, 1) it is 2 ^ 4 = 6.
    int32_t GetHashCode() { return x ^ HashShl(y, 2); }
    XentraString* ToString();
};

struct Vector3
{
    float x, y, z;

    static const Vector3 zeroVector, oneVector, upVector, downVector, leftVector, rightVector, forwardVector, backVector,
        positiveInfinityVector, negativeInfinityVector;

    void Ctor(float inX, float inY, float inZ) { x = inX; y = inY; z = inZ; }
    // The two-argument form sets z to 0 explicitly, so a value left in z by earlier use does not
    // survive.
    void Ctor2(float inX, float inY) { x = inX; y = inY; z = 0.0f; }
    float get_Item(int32_t index);
    void set_Item(int32_t index, float value);
    static Vector3 Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t)); }
    // Outside 0..1 this carries on past the ends: from 0 to 10, t = 1.5 gives 15. Lerp clamps t
    // first and then calls this. At t = 1 rounding can leave the result a little off b.
    static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t)
    {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta);
    static Vector3 Slerp(Vector3 a, Vector3 b, float t);
    static Vector3 RotateTowards(Vector3 current, Vector3 target, float maxRadiansDelta, float maxMagnitudeDelta);
    static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
    void ScaleBy(Vector3 s) { x *= s.x; y *= s.y; z *= s.z; }
    // The order of the arguments matters, as swapping them flips the sign. (1, 0, 0) with (0, 1,
    // 0) gives (0, 0, 1). Parallel vectors give zero.
    static Vector3 Cross(Vector3 a, Vector3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
    static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    // The brackets spell out the order of the additions. Float addition is not associative, so
    // regrouping them can change the last bits of the result.
    static float Magnitude(Vector3 v) { return std::sqrt((v.x * v.x + v.y * v.y) + v.z * v.z); }
    float get_magnitude() { return Magnitude(*this); }
    static float SqrMagnitude(Vector3 v) { return (v.x * v.x + v.y * v.y) + v.z * v.z; }
    float get_sqrMagnitude() { return SqrMagnitude(*this); }
    // Vectors no longer than 1e-5 normalize to zero.
    static Vector3 NormalizeVector(Vector3 v)
    {
        float m = Magnitude(v);
        // (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). The test is written as "greater than",
        // so a NaN length also takes the zero branch instead of spreading NaN. Callers that need a
        // direction must expect a zero vector back.
        return m > 9.99999975e-06f ? Vector3{v.x / m, v.y / m, v.z / m} : Vector3{0.0f, 0.0f, 0.0f};
    }
    void Normalize() { *this = NormalizeVector(*this); }
    Vector3 get_normalized() { return NormalizeVector(*this); }
    static Vector3 Project(Vector3 vector, Vector3 onNormal);
    // Takes away the part of the vector that Project finds along the normal, leaving the part that
    // lies in the plane.
    static Vector3 ProjectOnPlane(Vector3 vector, Vector3 planeNormal) { return op_Subtraction(vector, Project(vector, planeNormal)); }
    static float Angle(Vector3 from, Vector3 to);
    static float Distance(Vector3 a, Vector3 b)
    {
        float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        return std::sqrt((dx * dx + dy * dy) + dz * dz);
    }
    static Vector3 ClampMagnitude(Vector3 vector, float maxLength);
    static Vector3 Min(Vector3 a, Vector3 b);
    static Vector3 Max(Vector3 a, Vector3 b);
    static Vector3 op_Addition(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    static Vector3 op_Subtraction(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    static Vector3 op_UnaryNegation(Vector3 a) { return {-a.x, -a.y, -a.z}; }
    static Vector3 op_Multiply(Vector3 a, float d) { return {a.x * d, a.y * d, a.z * d}; }
    static Vector3 op_MultiplyScalar(float d, Vector3 a) { return {a.x * d, a.y * d, a.z * d}; }
    static Vector3 op_Division(Vector3 a, float d) { return {a.x / d, a.y / d, a.z / d}; }
    // The same tolerance as Vector2, about 1e-5 of distance over all three axes together, not per
    // axis.
    static bool op_Equality(Vector3 a, Vector3 b) { return SqrMagnitude(op_Subtraction(a, b)) < 9.99999944e-11f; }
    static bool op_Inequality(Vector3 a, Vector3 b) { return !op_Equality(a, b); }
    static Vector3 get_zero() { return zeroVector; }
    static Vector3 get_one() { return oneVector; }
    static Vector3 get_up() { return upVector; }
    static Vector3 get_down() { return downVector; }
    static Vector3 get_left() { return leftVector; }
    static Vector3 get_right() { return rightVector; }
    static Vector3 get_forward() { return forwardVector; }
    static Vector3 get_back() { return backVector; }
    bool Equals(XentraObject* other);
    bool EqualsValue(const Vector3& o) const { return FloatEquals(x, o.x) && FloatEquals(y, o.y) && FloatEquals(z, o.z); }
    // Each component is shifted differently so that exchanging them changes the mix. The right
    // shift is on a signed int, so the sign bit of a negative z is copied into the top bits.
    int32_t GetHashCode() { return FloatHash(x) ^ HashShl(FloatHash(y), 2) ^ (FloatHash(z) >> 2); }
    XentraString* ToString();
};

struct Vector3Int
{
    int32_t x, y, z;
};

struct Vector4
{
    float x, y, z, w;

    static const Vector4 zeroVector, oneVector, positiveInfinityVector, negativeInfinityVector;

    void Ctor(float inX, float inY, float inZ, float inW) { x = inX; y = inY; z = inZ; w = inW; }
    float get_Item(int32_t index);
    void set_Item(int32_t index, float value);
    static Vector4 Lerp(Vector4 a, Vector4 b, float t);
    static float Dot(Vector4 a, Vector4 b) { return ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w; }
    static float SqrMagnitude(Vector4 a) { return Dot(a, a); }
    float get_sqrMagnitude() { return Dot(*this, *this); }
    static Vector4 op_Subtraction(Vector4 a, Vector4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
    static Vector4 op_Division(Vector4 a, float d) { return {a.x / d, a.y / d, a.z / d, a.w / d}; }
    // The distance is taken over all four components. Color uses this test too, so a change of
    // tolerance here also changes when colours count as equal.
    static bool op_Equality(Vector4 a, Vector4 b) { return SqrMagnitude(op_Subtraction(a, b)) < 9.99999944e-11f; }
    // The missing w becomes 0, not 1. Code that wants a homogeneous point, one that a matrix's
    // translation moves, has to set w to 1 itself.
    static Vector4 op_ImplicitFromVector3(Vector3 v) { return {v.x, v.y, v.z, 0.0f}; }
    // Drops w without dividing by it, so a projected point must be divided by w beforehand.
    static Vector3 op_ImplicitToVector3(Vector4 v) { return {v.x, v.y, v.z}; }
    static Vector4 op_ImplicitFromVector2(Vector2 v) { return {v.x, v.y, 0.0f, 0.0f}; }
    static Vector4 get_zero() { return zeroVector; }
    static Vector4 get_one() { return oneVector; }
    bool Equals(XentraObject* other);
    bool EqualsValue(const Vector4& o) const
    {
        return FloatEquals(x, o.x) && FloatEquals(y, o.y) && FloatEquals(z, o.z) && FloatEquals(w, o.w);
    }
    int32_t GetHashCode() { return FloatHash(x) ^ HashShl(FloatHash(y), 2) ^ (FloatHash(z) >> 2) ^ (FloatHash(w) >> 1); }
    XentraString* ToString();
};

// Script-side operators over the managed members.
inline Vector2 operator+(Vector2 a, Vector2 b) { return Vector2::op_Addition(a, b); }
inline Vector2 operator-(Vector2 a, Vector2 b) { return Vector2::op_Subtraction(a, b); }
inline Vector2 operator-(Vector2 a) { return Vector2::op_UnaryNegation(a); }
inline Vector2 operator*(Vector2 a, float d) { return Vector2::op_Multiply(a, d); }
inline Vector2 operator*(float d, Vector2 a) { return Vector2::op_MultiplyScalar(d, a); }
inline Vector2 operator/(Vector2 a, float d) { return Vector2::op_Division(a, d); }
// The operator is the tolerant comparison, not a bitwise one. Use EqualsValue where nearly equal
// vectors must stay apart.
inline bool operator==(Vector2 a, Vector2 b) { return Vector2::op_Equality(a, b); }
inline bool operator!=(Vector2 a, Vector2 b) { return Vector2::op_Inequality(a, b); }
inline Vector3 operator+(Vector3 a, Vector3 b) { return Vector3::op_Addition(a, b); }
inline Vector3 operator-(Vector3 a, Vector3 b) { return Vector3::op_Subtraction(a, b); }
inline Vector3 operator-(Vector3 a) { return Vector3::op_UnaryNegation(a); }
inline Vector3 operator*(Vector3 a, float d) { return Vector3::op_Multiply(a, d); }
inline Vector3 operator*(float d, Vector3 a) { return Vector3::op_MultiplyScalar(d, a); }
inline Vector3 operator/(Vector3 a, float d) { return Vector3::op_Division(a, d); }
inline bool operator==(Vector3 a, Vector3 b) { return Vector3::op_Equality(a, b); }
inline bool operator!=(Vector3 a, Vector3 b) { return Vector3::op_Inequality(a, b); }
inline Vector4 operator-(Vector4 a, Vector4 b) { return Vector4::op_Subtraction(a, b); }
inline Vector4 operator/(Vector4 a, float d) { return Vector4::op_Division(a, d); }
inline bool operator==(Vector4 a, Vector4 b) { return Vector4::op_Equality(a, b); }
// Vector4 has no op_Inequality of its own, so the equality is negated here. A NaN component
// therefore makes two vectors unequal.
inline bool operator!=(Vector4 a, Vector4 b) { return !Vector4::op_Equality(a, b); }

// x, y and z are the vector part and w the scalar part. A rotation is expected to have length 1;
// Ctor stores what it is given and does not normalize.
struct Quaternion
{
    float x, y, z, w;

    static const Quaternion identityQuaternion;

    void Ctor(float inX, float inY, float inZ, float inW) { x = inX; y = inY; z = inZ; w = inW; }
    static Quaternion get_identity() { return identityQuaternion; }
    static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    // For unit quaternions the dot product is the cosine of half the angle between them, so this
    // accepts rotations within about 0.16 degrees. q and -q turn a point the same way but have a
    // dot product of -1 and compare unequal. An all-zero quaternion is not even equal to itself,
    // as its dot product is 0.
    static bool op_Equality(Quaternion a, Quaternion b) { return Dot(a, b) > 0.999998987f; }
    static bool op_Inequality(Quaternion a, Quaternion b) { return !op_Equality(a, b); }
    // The Hamilton product, which applies r first and then l, so the order matters. Two quarter
    // turns about z, each (0, 0, 0.7071, 0.7071), give z = 0.5 + 0.5 = 1 and w = 0.5 - 0.5 = 0, a
    // half turn. The result is not normalized again, so rounding errors build up over long chains
    // of products.
    static Quaternion op_Multiply(Quaternion l, Quaternion r)
    {
        return {l.w * r.x + l.x * r.w + l.y * r.z - l.z * r.y, l.w * r.y + l.y * r.w + l.z * r.x - l.x * r.z,
                l.w * r.z + l.z * r.w + l.x * r.y - l.y * r.x, l.w * r.w - l.x * r.x - l.y * r.y - l.z * r.z};
    }
    static Vector3 op_MultiplyPoint(Quaternion rotation, Vector3 point);
    static float Angle(Quaternion a, Quaternion b);
    static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta);
    Vector3 get_eulerAngles();
    void set_eulerAngles(Vector3 value);
    static Vector3 Internal_MakePositive(Vector3 euler);
    static Quaternion Euler(float x, float y, float z);
    static Quaternion EulerVector(Vector3 euler);
    static Quaternion AngleAxis(float angle, Vector3 axis);
    static Quaternion FromToRotation(Vector3 fromDirection, Vector3 toDirection);
    static Quaternion LookRotation(Vector3 forward, Vector3 upwards);
    static Quaternion LookRotationForward(Vector3 forward);
    static Quaternion Slerp(Quaternion a, Quaternion b, float t);
    static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
    static Quaternion Lerp(Quaternion a, Quaternion b, float t);
    static Quaternion LerpUnclamped(Quaternion a, Quaternion b, float t);
    static Quaternion Inverse(Quaternion rotation);
    static Vector3 Internal_ToEulerRad(Quaternion rotation);
    static Quaternion Internal_FromEulerRad(Vector3 euler);
    bool Equals(XentraObject* other);
    // Compares the four numbers themselves, so it tells apart rotations that op_Equality takes as
    // the same.
    bool EqualsValue(const Quaternion& o) const
    {
        return FloatEquals(x, o.x) && FloatEquals(y, o.y) && FloatEquals(z, o.z) && FloatEquals(w, o.w);
    }
    int32_t GetHashCode() { return FloatHash(x) ^ HashShl(FloatHash(y), 2) ^ (FloatHash(z) >> 2) ^ (FloatHash(w) >> 1); }
    XentraString* ToString();
};

inline Quaternion operator*(Quaternion l, Quaternion r) { return Quaternion::op_Multiply(l, r); }
inline Vector3 operator*(Quaternion q, Vector3 p) { return Quaternion::op_MultiplyPoint(q, p); }
inline bool operator==(Quaternion a, Quaternion b) { return Quaternion::op_Equality(a, b); }
inline bool operator!=(Quaternion a, Quaternion b) { return Quaternion::op_Inequality(a, b); }

struct Color
{
    // The components are not held to 0..1 by this struct; sums and products can leave that range.
    float r, g, b, a;

    void Ctor(float inR, float inG, float inB, float inA) { r = inR; g = inG; b = inB; a = inA; }
    void CtorRGB(float inR, float inG, float inB) { r = inR; g = inG; b = inB; a = 1.0f; }
    static Color get_red() { return {1.0f, 0.0f, 0.0f, 1.0f}; }
    static Color get_green() { return {0.0f, 1.0f, 0.0f, 1.0f}; }
    static Color get_blue() { return {0.0f, 0.0f, 1.0f, 1.0f}; }
    static Color get_white() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
    static Color get_black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    // Not the pure (1, 1, 0): green is a little under 1 and blue a little over 0, so a comparison
    // with (1, 1, 0, 1) fails.
    static Color get_yellow() { return {1.0f, 0.921568632f, 0.0156862754f, 1.0f}; }
    static Color get_cyan() { return {0.0f, 1.0f, 1.0f, 1.0f}; }
    static Color get_magenta() { return {1.0f, 0.0f, 1.0f, 1.0f}; }
    static Color get_clear() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    // Alpha is added like the other components, so the sum of two opaque colours has an alpha of
    // 2.
    static Color op_Addition(Color x, Color y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
    static Color op_Multiply(Color x, Color y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }
    // Scales alpha as well. Halving an opaque white gives (0.5, 0.5, 0.5, 0.5), so darkening a
    // colour alone needs its alpha put back afterwards.
    static Color op_MultiplyScalar(Color x, float f) { return {x.r * f, x.g * f, x.b * f, x.a * f}; }
    static Color op_ScalarMultiply(float f, Color x) { return {x.r * f, x.g * f, x.b * f, x.a * f}; }
    static Color Lerp(Color x, Color y, float t);
    static Vector4 op_ImplicitToVector4(Color c) { return {c.r, c.g, c.b, c.a}; }
    static Color op_ImplicitFromVector4(Vector4 v) { return {v.x, v.y, v.z, v.w}; }
    // Goes through Vector4 and so takes its tolerance: colours closer than about 1e-5 count as
    // equal.
    static bool op_Equality(Color x, Color y) { return Vector4::op_Equality(op_ImplicitToVector4(x), op_ImplicitToVector4(y)); }
    static bool op_Inequality(Color x, Color y) { return !op_Equality(x, y); }
    bool Equals(XentraObject* other);
    int32_t GetHashCode() { return op_ImplicitToVector4(*this).GetHashCode(); }
    XentraString* ToString();
};

// As one 32-bit little-endian word r is the low byte.
struct Color32
{
    // The field order fixes the packed form: r = 0x11, g = 0x22, b = 0x33, a = 0x44 reads as
    // 0x44332211 on a little-endian machine.
    uint8_t r, g, b, a;

    void Ctor(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) { r = inR; g = inG; b = inB; a = inA; }
    static Color32 op_ImplicitFromColor(Color c);
    static Color op_ImplicitToColor(Color32 c);
    static Color32 Lerp(Color32 x, Color32 y, float t);
    XentraString* ToString();
};

// Width and height may be negative.
struct Rect
{
    float x, y, width, height;

    void Ctor(float inX, float inY, float inWidth, float inHeight) { x = inX; y = inY; width = inWidth; height = inHeight; }
    float get_x() { return x; }
    void set_x(float v) { x = v; }
    float get_y() { return y; }
    void set_y(float v) { y = v; }
    float get_width() { return width; }
    void set_width(float v) { width = v; }
    float get_height() { return height; }
    void set_height(float v) { height = v; }
    // Returns x as it is, whatever the sign of the width. With x = 10 and width = -4, xMin is 10
    // and xMax is 6, so the minimum can be the larger one.
    float get_xMin() { return x; }
    float get_yMin() { return y; }
    float get_xMax() { return x + width; }
    float get_yMax() { return y + height; }
    // Moves the left edge and keeps the right one, unlike set_x, which shifts the whole rect. The
    // right edge must be worked out before x changes. With x = 2 and width = 8 it is 10; setting 5
    // gives width 5, and setting 12 gives width -2.
    void set_xMin(float v) { float max = x + width; width = max - v; x = v; }
    void set_yMin(float v) { float max = y + height; height = max - v; y = v; }
    // Moves the right edge only; x stays. A value below x makes the width negative.
    void set_xMax(float v) { width = v - x; }
    void set_yMax(float v) { height = v - y; }
    Vector2 get_position() { return {x, y}; }
    Vector2 get_min() { return {x, y}; }
    Vector2 get_max() { return {x + width, y + height}; }
    Vector2 get_size() { return {width, height}; }
    Vector2 get_center() { return {x + width * 0.5f, y + height * 0.5f}; }
    // The low edges belong to the rect and the high edges don't, so a point on the border shared
    // by two adjoining rects falls in one of them. From x = 0 with width 10, 0 is inside and 10 is
    // outside. A zero or negative width or height contains no point.
    bool Contains(Vector2 point) { return point.x >= x && point.x < x + width && point.y >= y && point.y < y + height; }
    // z is ignored.
    bool Contains3(Vector3 point) { return Contains({point.x, point.y}); }
    bool Overlaps(Rect other);
    bool OverlapsInverse(Rect other, bool allowInverse);
    static Rect OrderMinMax(Rect rect);
    // Compares exactly, without the tolerance of the vectors, and a rect with a NaN field is not
    // equal even to itself.
    static bool op_Equality(Rect a, Rect b) { return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height; }
    static bool op_Inequality(Rect a, Rect b) { return !op_Equality(a, b); }
    bool Equals(XentraObject* other);
    int32_t GetHashCode()
    {
        // The order is x, width, y, height, not the order of the fields. Changing it changes the
        // hashes.
        return FloatHash(x) ^ HashShl(FloatHash(width), 2) ^ (FloatHash(y) >> 2) ^ (FloatHash(height) >> 1);
    }
    XentraString* ToString();
};

struct RectInt
{
    int32_t x, y, width, height;
};

// start and length; the end wraps.
struct RangeInt
{
    int32_t start, length;

    // start 3 and length 4 give 7. The sum is made in unsigned arithmetic because signed overflow
    // is undefined in C++; 2147483647 plus 1 comes out as -2147483648.
    int32_t get_end() { return static_cast<int32_t>(static_cast<uint32_t>(start) + static_cast<uint32_t>(length)); }
};

struct Ray
{
    Vector3 m_Origin;
    Vector3 m_Direction;

    // The direction is brought to length 1 so that the distance in GetPoint is a true length. From
    // origin (1, 0, 0) with direction (0, 0, 5), GetPoint(3) is (1, 0, 3). A direction too short
    // to normalize becomes zero, and GetPoint then returns the origin for any finite distance.
    void Ctor(Vector3 origin, Vector3 direction) { m_Origin = origin; m_Direction = Vector3::NormalizeVector(direction); }
    Vector3 get_origin() { return m_Origin; }
    Vector3 get_direction() { return m_Direction; }
    Vector3 GetPoint(float distance) { return m_Origin + m_Direction * distance; }
    XentraString* ToString();
};

struct Ray2D
{
    Vector2 m_Origin;
    Vector2 m_Direction;

    void Ctor(Vector2 origin, Vector2 direction) { m_Origin = origin; m_Direction = direction.get_normalized(); }
    Vector2 get_origin() { return m_Origin; }
    Vector2 get_direction() { return m_Direction; }
    XentraString* ToString();
};

struct Plane
{
    // The plane is the set of points p where Dot(m_Normal, p) + m_Distance is 0. m_Distance is
    // thus the signed distance of the origin from the plane.
    Vector3 m_Normal;
    float m_Distance;

    void Ctor(Vector3 inNormal, Vector3 inPoint)
    {
        m_Normal = Vector3::NormalizeVector(inNormal);
        // Uses the normalized m_Normal, so it must come after the line above. Normal (0, 2, 0)
        // through (5, 3, 0) gives (0, 1, 0) and -3; the raw normal would give -6, which doesn't
        // fit the stored normal.
        m_Distance = -Vector3::Dot(m_Normal, inPoint);
    }
    Vector3 get_normal() { return m_Normal; }
    float get_distance() { return m_Distance; }
    // Positive on the side the normal points to and negative behind. For the plane y = 3 facing
    // up, a point at y = 10 gives 10 - 3 = 7.
    float GetDistanceToPoint(Vector3 point) { return Vector3::Dot(m_Normal, point) + m_Distance; }
    // Steps back along the normal by the signed distance, which works from either side. For the
    // plane y = 3, (5, 10, 0) moves by 7 to (5, 3, 0). It relies on the normal having length 1.
    Vector3 ClosestPointOnPlane(Vector3 point) { return point - m_Normal * (Vector3::Dot(m_Normal, point) + m_Distance); }
    bool Raycast(Ray ray, float* enter);
    XentraString* ToString();
};

// The centre and half the size.
struct Bounds
{
    Vector3 center;
    // Half the size along each axis, so a box 4 wide has 2 here. Ctor and set_size take the full
    // size and halve it, while set_extents stores its argument unchanged.
    Vector3 extents;

    void Ctor(Vector3 inCenter, Vector3 size) { center = inCenter; extents = size * 0.5f; }
    Vector3 get_center() { return center; }
    void set_center(Vector3 v) { center = v; }
    Vector3 get_extents() { return extents; }
    void set_extents(Vector3 v) { extents = v; }
    Vector3 get_size() { return extents * 2.0f; }
    void set_size(Vector3 v) { extents = v * 0.5f; }
    Vector3 get_min() { return center - extents; }
    Vector3 get_max() { return center + extents; }
    void SetMinMax(Vector3 min, Vector3 max)
    {
        extents = (max - min) * 0.5f;
        // Needs the new extents, so the order of the two lines matters. For x from 2 to 6, extents
        // is 2 and center is 2 + 2 = 4. The corners are not sorted, and a min above max leaves
        // negative extents.
        center = min + extents;
    }
    // Both corners are computed from the old box before SetMinMax changes it. The box only grows,
    // so one that starts as zero keeps the origin inside: taking in (5, 5, 5) yields 0 to 5. To
    // wrap a set of points, start from a box centred on the first one.
    void Encapsulate(Vector3 point) { SetMinMax(Vector3::Min(get_min(), point), Vector3::Max(get_max(), point)); }
    void EncapsulateBounds(Bounds bounds)
    {
        // The two opposite corners are enough, because the boxes are aligned to the axes. The
        // argument is a copy, so growing this box does not disturb it.
        Encapsulate(bounds.center - bounds.extents);
        Encapsulate(bounds.center + bounds.extents);
    }
    bool Contains(Vector3 point);
    float SqrDistance(Vector3 point);
    bool IntersectRay(Ray ray);
    bool IntersectRayDistance(Ray ray, float* distance);
    Vector3 ClosestPoint(Vector3 point);
    static bool op_Equality(Bounds a, Bounds b) { return a.center == b.center && a.extents == b.extents; }
    static bool op_Inequality(Bounds a, Bounds b) { return !op_Equality(a, b); }
    bool Equals(XentraObject* other);
    int32_t GetHashCode() { return center.GetHashCode() ^ HashShl(extents.GetHashCode(), 2); }
    XentraString* ToString();
};

struct BoundsInt
{
    Vector3Int position;
    Vector3Int size;
};

// mRC is row R, column C; the floats lie column by column.
struct Matrix4x4
{
    // Each of these four lines is one column, not one row. The last column, m03, m13 and m23,
    // holds the translation that MultiplyPoint3x4 adds.
    float m00, m10, m20, m30;
    float m01, m11, m21, m31;
    float m02, m12, m22, m32;
    float m03, m13, m23, m33;

    static const Matrix4x4 zeroMatrix, identityMatrix;

    void Ctor(Vector4 column0, Vector4 column1, Vector4 column2, Vector4 column3);
    static Matrix4x4 get_zero() { return zeroMatrix; }
    static Matrix4x4 get_identity() { return identityMatrix; }
    // Element (row, column).
    float At(int row, int column) const { return (&m00)[column * 4 + row]; }
    // Counts from m00 in column order, so the sixteen floats must stay in this order with nothing
    // between them. At(2, 1) is index 1 * 4 + 2 = 6, which is m21. Neither index is checked, so
    // both must be 0 to 3.
    float& At(int row, int column) { return (&m00)[column * 4 + row]; }
    static Matrix4x4 op_Multiply(Matrix4x4 lhs, Matrix4x4 rhs);
    // Treats the point as having w = 1 and leaves out the bottom row and the division by w. That
    // is right for moves, turns and scales, but not for a perspective projection. An identity
    // matrix with m03 = 5 takes (1, 2, 3) to (6, 2, 3).
    Vector3 MultiplyPoint3x4(Vector3 p)
    {
        return {m00 * p.x + m01 * p.y + m02 * p.z + m03, m10 * p.x + m11 * p.y + m12 * p.z + m13,
                m20 * p.x + m21 * p.y + m22 * p.z + m23};
    }
    // Leaves out the translation column, so directions turn and scale but do not move. Surface
    // normals under an uneven scale need the inverse transpose instead.
    Vector3 MultiplyVector(Vector3 v)
    {
        return {m00 * v.x + m01 * v.y + m02 * v.z, m10 * v.x + m11 * v.y + m12 * v.z, m20 * v.x + m21 * v.y + m22 * v.z};
    }
    static Matrix4x4 Scale(Vector3 v);
    static Matrix4x4 Translate(Vector3 v);
    Vector4 GetColumn(int32_t index);
    // The matrix keeps no inverse of its own, so every read calls Inverse; hold on to the result
    // when using it repeatedly.
    Matrix4x4 get_inverse() { return Inverse(*this); }
    void SetTRS(Vector3 pos, Quaternion q, Vector3 s) { *this = TRS(pos, q, s); }
    static Matrix4x4 Inverse(Matrix4x4 m);
    static Matrix4x4 TRS(Vector3 pos, Quaternion q, Vector3 s);
    bool Equals(XentraObject* other);
    int32_t GetHashCode();
    XentraString* ToString();
};

inline Matrix4x4 operator*(Matrix4x4 a, Matrix4x4 b) { return Matrix4x4::op_Multiply(a, b); }

// Bit n set means layer n.
struct LayerMask
{
    // Layers 0 and 5 together are 1 + 32 = 33. Layer 31 is the sign bit, so a mask holding it is
    // negative; test a masked result against 0 with !=, not >.
    int32_t m_Mask;

    int32_t get_value() { return m_Mask; }
    void set_value(int32_t v) { m_Mask = v; }
    static int32_t op_ImplicitToInt(LayerMask mask) { return mask.m_Mask; }
    // Takes the int as a finished mask, not as a layer number: layer 5 is passed as 1 << 5. A
    // result of NameToLayer must be shifted in the same way, after checking for -1, which as a
    // mask would have every bit set.
    static LayerMask op_ImplicitFromInt(int32_t value) { return {value}; }
    // The layer of a name in the tag manager, -1 for none.
    static int32_t NameToLayer(XentraString* layerName);
};

// Two names are the same property exactly when their ids are equal.
struct PropertyName
{
    int32_t id;

    // From a text: its id in the engine's property-name table.
    void CtorFromString(XentraString* name);
    // Stores the number as given, with no look-up of a name.
    void CtorFromId(int32_t value) { id = value; }
    static PropertyName op_ImplicitFromString(XentraString* name);
    static PropertyName op_ImplicitFromInt(int32_t value) { return {value}; }
    static bool op_Equality(PropertyName a, PropertyName b) { return a.id == b.id; }
    static bool op_Inequality(PropertyName a, PropertyName b) { return a.id != b.id; }
    // True only for a boxed PropertyName with the same id.
    bool Equals(XentraObject* other);
    // Equal names have equal ids, so the id itself serves as a hash that agrees with op_Equality.
    int32_t GetHashCode() { return id; }
    // "Unknown:<id>".
    XentraString* ToString();
};

// VelmoEngine.PropertyNameUtils
class PropertyNameUtils : public XentraObject
{
public:
    static PropertyName PropertyNameFromString(XentraString* name);
};

// The wrappers: the native value's address is the first field (byte 16).
// The parameterless constructor makes the native value through the engine,
// the finalizer releases it.
class AnimationCurve : public XentraObject
{
public:
    // Null until set; creating the C++ object alone makes no native curve. A new field placed
    // ahead of this one would move it from its fixed offset.
    void* m_Ptr = nullptr;

    void Ctor(); // an empty curve
    void Finalize() override;
};

class Gradient : public XentraObject
{
public:
    void* m_Ptr = nullptr;

    void Ctor();
    void Finalize() override;
};

// A style's offsets live inside the style: the owner keeps the record, which
// the handle then never frees.
class RectOffset : public XentraObject
{
public:
    void* m_Ptr = nullptr;
    // While this is set, the record behind m_Ptr belongs to that object, so the two fields have to
    // be set together.
    XentraObject* owner = nullptr;

    void Ctor(); // all four sides 0
    void Finalize() override;
};
} // namespace VelmoEngine

// The value types and wrappers of "VelmoEngine.CoreModule.dll".
void RegisterManagedValueTypeClasses(XentraImage* image);
