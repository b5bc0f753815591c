#pragma once
// What the four-float value types (Vector4f, Quaternionf) share: the
// components x, y, z, w in that order, access by index, component-wise
// arithmetic, comparison and dot product, and one float field per component
// when transferred. Each type adds its meaning: its default value, its
// serialized type name and the operations of its own.

#include <cstddef>

template<class T>
struct Float4Components
{
    float x, y, z, w;

    constexpr Float4Components(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    void Set(float inX, float inY, float inZ, float inW) { x = inX; y = inY; z = inZ; w = inW; }
    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    T& operator+=(const T& v) { x += v.x; y += v.y; z += v.z; w += v.w; return Self(); }
    T& operator-=(const T& v) { x -= v.x; y -= v.y; z -= v.z; w -= v.w; return Self(); }
    T& operator*=(float s) { x *= s; y *= s; z *= s; w *= s; return Self(); }
    T operator-() const { return T(-x, -y, -z, -w); }

    friend bool operator==(const T& a, const T& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
    friend bool operator!=(const T& a, const T& b) { return !(a == b); }
    friend T operator+(const T& a, const T& b) { return T(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
    friend T operator-(const T& a, const T& b) { return T(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
    friend T operator*(const T& a, float s) { return T(a.x * s, a.y * s, a.z * s, a.w * s); }
    friend T operator*(float s, const T& a) { return T(a.x * s, a.y * s, a.z * s, a.w * s); }
    friend float Dot(const T& a, const T& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

    static bool MightContainPPtr() { return false; }
    static constexpr size_t GetMinimumSerializedSize() { return 4 * sizeof(float); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }

private:
    T& Self() { return static_cast<T&>(*this); }
};
