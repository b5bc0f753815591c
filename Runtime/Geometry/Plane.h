#pragma once
// A plane {normal, d}: the signed distance of p is normal·p + d and the
// positive side is the inside. Arrays of planes are consecutive records of
// four floats.

#include "Runtime/Math/Vector3.h"

struct Plane
{
    Vector3f normal;
    float d;

    Plane() : d(0.0f) {}
    Plane(float a, float b, float c, float inD) : normal(a, b, c), d(inD) {}
    Plane(const Vector3f& n, float inD) : normal(n), d(inD) {}

    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + d; }
    // Scales the record so that the normal has unit length.
    void Normalize()
    {
        float inv = 1.0f / Magnitude(normal);
        normal *= inv;
        d *= inv;
    }
};

// Four planes transposed for testing four at a time: the four normal x
// values, the four y values, the four z values, the four distances.
struct PlaneBlock4
{
    float nx[4];
    float ny[4];
    float nz[4];
    float d[4];
};

struct Ray
{
    Vector3f origin;
    Vector3f direction;

    Ray() {}
    Ray(const Vector3f& o, const Vector3f& dir) : origin(o), direction(dir) {}
    Vector3f GetPoint(float t) const { return origin + direction * t; }
};

struct Sphere
{
    Vector3f center;
    float radius;

    Sphere() : radius(0.0f) {}
    Sphere(const Vector3f& c, float r) : center(c), radius(r) {}
};
