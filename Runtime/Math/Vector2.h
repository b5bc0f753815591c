/*
 * Provides a plain pair of floats with component-wise arithmetic, products, interpolation and
 * serialization. The compound operators change the object in place, while the free functions
 * return new values, and the lengths are built on Dot. Divisors and indices are not checked, so
 * callers must keep them valid.
 */
#pragma once
// Two-component float vector used by 2D geometry, outlines and texture
// coordinates.

#include <cmath>
#include <cstddef>

struct Vector2f
{
    float x, y;

    constexpr Vector2f() : x(0.0f), y(0.0f) {}
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    // Indexes from the address of x and so depends on y following it directly; i must be 0 or 1.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    Vector2f& operator+=(const Vector2f& v) { x += v.x; y += v.y; return *this; }
    Vector2f& operator-=(const Vector2f& v) { x -= v.x; y -= v.y; return *this; }
    Vector2f& operator*=(float s) { x *= s; y *= s; return *this; }
    Vector2f& operator/=(float s) { x /= s; y /= s; return *this; }
    Vector2f operator-() const { return Vector2f(-x, -y); }

    // Compares exactly, without tolerance: a NaN component makes a vector unequal even to itself,
    // while 0 and −0 are equal.
    bool operator==(const Vector2f& v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vector2f& v) const { return !(*this == v); }

    // Serialized as "Vector2f" with one float field per component.
    static const char* GetTypeString() { return "Vector2f"; }
    static bool MightContainPPtr() { return false; }
    static constexpr size_t GetMinimumSerializedSize() { return 2 * sizeof(float); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order and the names define the serialized layout, so changing either affects
        // existing data.
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }

    // Both constants are defined in Vector3.cpp.
    static const Vector2f zero;
    static const Vector2f one;
};

inline Vector2f operator+(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x + b.x, a.y + b.y); }
inline Vector2f operator-(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x - b.x, a.y - b.y); }
inline Vector2f operator*(const Vector2f& a, float s) { return Vector2f(a.x * s, a.y * s); }
inline Vector2f operator*(float s, const Vector2f& a) { return Vector2f(a.x * s, a.y * s); }
inline Vector2f operator/(const Vector2f& a, float s) { return Vector2f(a.x / s, a.y / s); }

inline float Dot(const Vector2f& a, const Vector2f& b) { return a.x * b.x + a.y * b.y; }
// z of the 3D cross product of (a, 0) and (b, 0).
inline float Cross(const Vector2f& a, const Vector2f& b) { return a.x * b.y - a.y * b.x; }
inline float SqrMagnitude(const Vector2f& v) { return Dot(v, v); }
inline float Magnitude(const Vector2f& v) { return std::sqrt(Dot(v, v)); }
inline Vector2f Scale(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x * b.x, a.y * b.y); }
// t is not clamped, so values outside 0 to 1 extrapolate: from 2 to 4, t = 1.5 gives 5.
inline Vector2f Lerp(const Vector2f& a, const Vector2f& b, float t) { return Vector2f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t); }
// A NaN in either operand makes the comparison false, so b's component is taken; Max behaves the
// same way.
inline Vector2f Min(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y); }
inline Vector2f Max(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y); }
inline bool IsFinite(const Vector2f& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
