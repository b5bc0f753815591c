/*
 * Defines the shared vector constants and the operations that need more than a one-line formula:
 * building perpendicular vectors, stepping or interpolating by angle, and normalising extreme
 * inputs. The turning functions treat direction and length separately: they rotate a unit vector
 * through a Matrix3x3f and then scale it by a length of its own. Where an angle or axis is poorly
 * defined, they fall back to linear motion or to a perpendicular from OrthoNormalVectorFast.
 */
#include "Runtime/Math/Vector3.h"

#include <cmath>
#include <limits>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Vector2.h"

// constinit demands compile-time initialisation, so static initialisers in other sources can
// already read these constants.
constinit const Vector3f Vector3f::zero(0.0f, 0.0f, 0.0f);
constinit const Vector3f Vector3f::one(1.0f, 1.0f, 1.0f);
constinit const Vector3f Vector3f::xAxis(1.0f, 0.0f, 0.0f);
constinit const Vector3f Vector3f::yAxis(0.0f, 1.0f, 0.0f);
constinit const Vector3f Vector3f::zAxis(0.0f, 0.0f, 1.0f);
constinit const Vector3f Vector3f::infinityVec(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
constinit const Vector2f Vector2f::zero(0.0f, 0.0f);
constinit const Vector2f Vector2f::one(1.0f, 1.0f);

namespace
{
// Serves both as a length threshold and as a margin on cosines near 1 and −1.
const float kEpsilon = 0.00001f;
const float kVectorPI = 3.14159265358979323846f;
}

Vector3f OrthoNormalVectorFast(const Vector3f& n)
{
    // Expects a unit n. The branch keeps the two components that are divided by at a joint length
    // of about 0.707 or more, so the root is never near zero. (0, 0, 1) gives (0, −1, 0), and (1,
    // 0, 0) gives (0, 1, 0).
    if (std::fabs(n.z) > 0.70710677f)
    {
        float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}

void OrthoNormalize(Vector3f* normal, Vector3f* tangent)
{
    float mag = Magnitude(*normal);
    if (mag > kEpsilon)
        *normal /= mag;
    else
        *normal = Vector3f(1.0f, 0.0f, 0.0f);

    // The projection needs the normal already at unit length. Normal (0, 2, 0) becomes (0, 1, 0);
    // tangent (3, 4, 0) then has dot 4, leaving (3, 0, 0), which becomes (1, 0, 0).
    float dot0 = Dot(*normal, *tangent);
    *tangent -= dot0 * *normal;
    mag = Magnitude(*tangent);
    if (mag < kEpsilon)
        *tangent = OrthoNormalVectorFast(*normal);
    else
        *tangent /= mag;
}

Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDistance)
{
    Vector3f delta = target - current;
    float sqrDistance = SqrMagnitude(delta);
    // Returning the target itself makes the motion end exactly on it, without overshoot or
    // rounding residue.
    if (sqrDistance <= maxDistance * maxDistance)
        return target;
    float distance = std::sqrt(sqrDistance);
    if (distance > kEpsilon)
        return current + delta / distance * maxDistance;
    return current;
}

static float MoveTowardsScalar(float current, float target, float maxDelta)
{
    if (std::fabs(target - current) <= maxDelta)
        return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadians, float maxMagnitudeDelta)
{
    float currentMag = Magnitude(current);
    float targetMag = Magnitude(target);
    // Written as negated comparisons so that a NaN length also takes this path; a vector this
    // short has no usable direction.
    if (!(currentMag > kEpsilon) || !(targetMag > kEpsilon))
        return MoveTowards(current, target, maxMagnitudeDelta);

    Vector3f currentNorm = current / currentMag;
    Vector3f targetNorm = target / targetMag;
    float dot = Dot(currentNorm, targetNorm);
    if (dot > 1.0f - kEpsilon)
        return MoveTowards(current, target, maxMagnitudeDelta);

    Vector3f axis;
    float angle;
    // Opposite vectors have a cross product near zero, so any perpendicular serves as the axis.
    if (dot < -1.0f + kEpsilon)
    {
        axis = OrthoNormalVectorFast(currentNorm);
        angle = maxRadians;
    }
    else
    {
        axis = Normalize(Cross(currentNorm, targetNorm));
        // The cosine is within −1 and 1 here, as acos requires. From the x to the y axis with
        // maxRadians 0.5, this is min(0.5, 1.571) = 0.5.
        angle = std::fmin(maxRadians, std::acos(dot));
    }
    Matrix3x3f m;
    m.SetAxisAngle(axis, angle);
    Vector3f direction = m.MultiplyVector3(currentNorm);
    float length = MoveTowardsScalar(currentMag, targetMag, maxMagnitudeDelta);
    return direction * length;
}

Vector3f SlerpVectors(const Vector3f& a, const Vector3f& b, float t)
{
    float la = Magnitude(a);
    float lb = Magnitude(b);
    if (la < kEpsilon || lb < kEpsilon)
        return a * (1.0f - t) + b * t;
    float c = Dot(a, b) / (la * lb);
    if (c > 1.0f - kEpsilon)
        return a * (1.0f - t) + b * t;

    Vector3f an = a / la;
    Vector3f axis;
    float angle;
    if (c < -1.0f + kEpsilon)
    {
        axis = OrthoNormalVectorFast(an);
        angle = t * kVectorPI;
    }
    else
    {
        axis = Normalize(Cross(a, b));
        angle = std::acos(c) * t;
    }
    Matrix3x3f m;
    m.SetAxisAngle(axis, angle);
    Vector3f slerped = m.MultiplyVector3(an);
    // Length is interpolated linearly: halfway between (2, 0, 0) and (0, 4, 0) the angle is 45°
    // and the length 3.
    return slerped * ((1.0f - t) * la + t * lb);
}

Vector3f NormalizeRobust(const Vector3f& input, float epsilon, float& outReciprocalLength)
{
    Vector3f v = input;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(v[i]) <= epsilon)
            v[i] = 0.0f;

    float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    int largest;
    // On a tie the lower index wins, so x goes before y and y before z.
    if (ay > ax && ay >= az)
        largest = 1;
    else if (ax >= az)
        largest = 0;
    else
        largest = 2;

    float l = v[largest];
    // This must come before the divisions by absL, which is zero here; a reciprocal length of 0
    // tells the caller about the fallback direction.
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f)
    {
        outReciprocalLength = 0.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }

    float absL = std::fabs(l);
    int i1 = (largest + 1) % 3;
    int i2 = (largest + 2) % 3;
    float a = v[i1] / absL;
    float c = v[i2] / absL;
    // Both ratios are at most 1 in size, so the sum stays between 1 and 3 even where squaring the
    // input would overflow. For (3e20, 4e20, 0): c = 0.75, g = 0.8, result (0.6, 0.8, 0).
    float g = static_cast<float>(1.0 / std::sqrt(static_cast<double>(a * a + c * c + 1.0f)));

    Vector3f result;
    result[largest] = l < 0.0f ? -g : g;
    result[i1] = a * g;
    result[i2] = c * g;
    outReciprocalLength = g / absL;
    return result;
}
