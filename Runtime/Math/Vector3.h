/*
 * Provides the float triple and its inline arithmetic, and declares the heavier operations that
 * Vector3.cpp implements. Lengths, normalisation and approximate comparison all reduce to Dot. The
 * short helpers leave divisors and indices unchecked; NormalizeSafe is the variant for inputs that
 * may have no length.
 */
#pragma once
// Three-component float vector, the engine's position, direction and scale
// type. Operations are written out so that results follow the plain formulas
// (no fused operations, no reassociation).

#include <cmath>
#include <cstddef>

struct Vector3f
{
    float x, y, z;

    constexpr Vector3f() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}
    // Reads three consecutive floats, so v must point to at least that many.
    explicit Vector3f(const float* v) : x(v[0]), y(v[1]), z(v[2]) {}

    void Set(float inX, float inY, float inZ) { x = inX; y = inY; z = inZ; }
    // Exposes the components as an array of three, which relies on x, y and z being adjacent; the
    // pointer is valid only as long as the vector.
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
    // i must be 0, 1 or 2; NormalizeRobust uses this to work on whichever axis is largest.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector3f& operator+=(const Vector3f& v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vector3f& operator-=(const Vector3f& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vector3f& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vector3f& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
    Vector3f operator-() const { return Vector3f(-x, -y, -z); }

    // Exact comparison, so results of different calculations rarely suit it; CompareApproximately
    // allows a tolerance.
    bool operator==(const Vector3f& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vector3f& v) const { return !(*this == v); }

    // Serialized as "Vector3f" with one float field per component.
    static const char* GetTypeString() { return "Vector3f"; }
    static bool MightContainPPtr() { return false; }
    // Three floats, matching the three fields that Transfer passes; the two have to change
    // together.
    static constexpr size_t GetMinimumSerializedSize() { return 3 * sizeof(float); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }

    static const Vector3f zero;
    static const Vector3f one;
    static const Vector3f xAxis;
    static const Vector3f yAxis;
    static const Vector3f zAxis;
    // All components are positive infinity, so IsFinite returns false for it.
    static const Vector3f infinityVec;
};

inline Vector3f operator+(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Vector3f operator-(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Vector3f operator*(const Vector3f& a, float s) { return Vector3f(a.x * s, a.y * s, a.z * s); }
inline Vector3f operator*(float s, const Vector3f& a) { return Vector3f(a.x * s, a.y * s, a.z * s); }
inline Vector3f operator/(const Vector3f& a, float s) { return Vector3f(a.x / s, a.y / s, a.z / s); }

inline float Dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    // The result is perpendicular to both inputs, and swapping them flips its sign: x axis with y
    // axis gives (0, 0, 1). Parallel inputs give zero, which Normalize cannot handle.
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline Vector3f Scale(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }
inline float SqrMagnitude(const Vector3f& v) { return Dot(v, v); }
inline float Magnitude(const Vector3f& v) { return std::sqrt(Dot(v, v)); }
// The length must not be zero: 0 / 0 would make each component NaN.
inline Vector3f Normalize(const Vector3f& v) { return v / Magnitude(v); }
// Normalises, or returns the fallback when the length is not above epsilon.
inline Vector3f NormalizeSafe(const Vector3f& v, const Vector3f& fallback = Vector3f(0.0f, 0.0f, 0.0f), float epsilon = 0.00001f)
{
    float m = Magnitude(v);
    // The test is false for a NaN length too, so such input also yields the fallback.
    return m > epsilon ? v / m : fallback;
}
inline Vector3f Abs(const Vector3f& v) { return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }
inline Vector3f Min(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z); }
inline Vector3f Max(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z); }
// t is not clamped, and at t = 1 rounding can leave the result slightly off b.
inline Vector3f Lerp(const Vector3f& a, const Vector3f& b, float t) { return Vector3f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t); }
inline bool IsFinite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
inline bool CompareApproximately(const Vector3f& a, const Vector3f& b, float epsilon = 0.00001f)
{
    // Compares squared distances to avoid the root: the default tolerance becomes 1e-10. A NaN
    // component gives false.
    return SqrMagnitude(a - b) <= epsilon * epsilon;
}

// Vector operations (Vector3.cpp).
void OrthoNormalize(Vector3f* normal, Vector3f* tangent);
// n has to be unit length; the result is one of many perpendiculars, chosen by the size of n.z.
Vector3f OrthoNormalVectorFast(const Vector3f& n);
Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDistance);
// The two limits are independent: maxRadians bounds the turn and maxMagnitudeDelta the change in
// length.
Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadians, float maxMagnitudeDelta);
Vector3f SlerpVectors(const Vector3f& a, const Vector3f& b, float t);
// Components no larger than epsilon count as zero, and outReciprocalLength refers to the vector
// after that step. With nothing left, the result is (0, 1, 0) and the reciprocal 0.
Vector3f NormalizeRobust(const Vector3f& v, float epsilon, float& outReciprocalLength);
