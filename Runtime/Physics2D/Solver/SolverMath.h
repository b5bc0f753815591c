#pragma once
// Small value types of the 2D solver: vectors, rotations, poses and the
// 2x2 / 3x3 matrices the joints solve with.

#include <cmath>
#include <cstdint>

namespace physics2d
{
constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kEpsilonSquared = 1.4210855e-14f;
constexpr float kPi = 3.1415927f;
constexpr float kLinearSlop = 0.005f;
constexpr float kAngularSlop = 0.03490659f;
constexpr float kAabbExtension = 0.1f;
constexpr float kAabbMultiplier = 2.0f;
constexpr int kMaxPolygonVertices = 8;
constexpr float kMaxFloat = 3.4028235e38f;

struct Vec2
{
    float x = 0.0f, y = 0.0f;
    Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    Vec2 operator-() const { return {-x, -y}; }
    Vec2& operator+=(const Vec2& o) { x += o.x; y += o.y; return *this; }
    Vec2& operator-=(const Vec2& o) { x -= o.x; y -= o.y; return *this; }
    Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
    float Length() const { return std::sqrt(x * x + y * y); }
    float LengthSquared() const { return x * x + y * y; }
    // Normalises in place unless shorter than the float epsilon; returns the old length.
    float Normalize()
    {
        float len = Length();
        if (len < kEpsilon)
            return 0.0f;
        float inv = 1.0f / len;
        x *= inv;
        y *= inv;
        return len;
    }
};

inline Vec2 operator+(const Vec2& a, const Vec2& b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(const Vec2& a, const Vec2& b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(float s, const Vec2& v) { return {s * v.x, s * v.y}; }
inline bool operator==(const Vec2& a, const Vec2& b) { return a.x == b.x && a.y == b.y; }
inline float Dot(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }
inline float Cross(const Vec2& a, const Vec2& b) { return a.x * b.y - a.y * b.x; }
inline Vec2 Cross(const Vec2& a, float s) { return {s * a.y, -s * a.x}; }
inline Vec2 Cross(float s, const Vec2& a) { return {-s * a.y, s * a.x}; }
inline float DistanceSquared(const Vec2& a, const Vec2& b) { return (a - b).LengthSquared(); }
inline float Distance(const Vec2& a, const Vec2& b) { return (a - b).Length(); }
inline Vec2 Min(const Vec2& a, const Vec2& b) { return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y}; }
inline Vec2 Max(const Vec2& a, const Vec2& b) { return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y}; }
inline Vec2 Abs(const Vec2& a) { return {std::fabs(a.x), std::fabs(a.y)}; }
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

struct Vec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
};
inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(float s, const Vec3& v) { return {s * v.x, s * v.y, s * v.z}; }
inline float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// 2x2 matrix by columns.
struct Mat22
{
    Vec2 ex, ey;
    Mat22 GetInverse() const
    {
        float a = ex.x, b = ey.x, c = ex.y, d = ey.y;
        float det = a * d - b * c;
        if (det != 0.0f)
            det = 1.0f / det;
        Mat22 m;
        m.ex = {det * d, -det * c};
        m.ey = {-det * b, det * a};
        return m;
    }
    Vec2 Solve(const Vec2& b) const
    {
        float a11 = ex.x, a12 = ey.x, a21 = ex.y, a22 = ey.y;
        float det = a11 * a22 - a12 * a21;
        if (det != 0.0f)
            det = 1.0f / det;
        return {det * (a22 * b.x - a12 * b.y), det * (a11 * b.y - a21 * b.x)};
    }
};
inline Vec2 Mul(const Mat22& m, const Vec2& v) { return {m.ex.x * v.x + m.ey.x * v.y, m.ex.y * v.x + m.ey.y * v.y}; }

// 3x3 matrix by columns; the upper 2x2 block is ex.xy, ey.xy.
struct Mat33
{
    Vec3 ex, ey, ez;
};
Vec3 SolveLinear3(const Mat33& a, const Vec3& b);
Vec2 SolveLinear2(const Mat33& a, const Vec2& b);
void InvertUpper2x2(const Mat33& a, Mat33& out);
void InvertSymmetric3x3(const Mat33& a, Mat33& out);
inline Vec3 Mul(const Mat33& m, const Vec3& v) { return v.x * m.ex + v.y * m.ey + v.z * m.ez; }
inline Vec2 Mul22(const Mat33& m, const Vec2& v) { return {m.ex.x * v.x + m.ey.x * v.y, m.ex.y * v.x + m.ey.y * v.y}; }

struct Rotation2D
{
    float s = 0.0f, c = 1.0f;
    Rotation2D() = default;
    explicit Rotation2D(float angle) : s(std::sin(angle)), c(std::cos(angle)) {}
    void Set(float angle) { s = std::sin(angle); c = std::cos(angle); }
    float GetAngle() const { return std::atan2(s, c); }
};
inline Vec2 Mul(const Rotation2D& q, const Vec2& v) { return {q.c * v.x - q.s * v.y, q.s * v.x + q.c * v.y}; }
inline Vec2 MulT(const Rotation2D& q, const Vec2& v) { return {q.c * v.x + q.s * v.y, -q.s * v.x + q.c * v.y}; }
inline Rotation2D MulT(const Rotation2D& q, const Rotation2D& r)
{
    Rotation2D out;
    out.s = q.c * r.s - q.s * r.c;
    out.c = q.c * r.c + q.s * r.s;
    return out;
}
inline Rotation2D Mul(const Rotation2D& q, const Rotation2D& r)
{
    Rotation2D out;
    out.s = q.s * r.c + q.c * r.s;
    out.c = q.c * r.c - q.s * r.s;
    return out;
}

struct Pose2D
{
    Vec2 p;
    Rotation2D q;
    Pose2D() = default;
    Pose2D(const Vec2& pos, const Rotation2D& rot) : p(pos), q(rot) {}
};
inline Vec2 Mul(const Pose2D& t, const Vec2& v) { return Mul(t.q, v) + t.p; }
inline Vec2 MulT(const Pose2D& t, const Vec2& v) { return MulT(t.q, v - t.p); }
// Pose of B expressed in A's frame.
inline Pose2D MulT(const Pose2D& a, const Pose2D& b)
{
    Pose2D out;
    out.q = MulT(a.q, b.q);
    out.p = MulT(a.q, b.p - a.p);
    return out;
}

struct BoundingRect2D
{
    Vec2 lower, upper;
    Vec2 Center() const { return 0.5f * (lower + upper); }
    Vec2 Extents() const { return 0.5f * (upper - lower); }
    float Perimeter() const { return 2.0f * ((upper.x - lower.x) + (upper.y - lower.y)); }
    bool Contains(const BoundingRect2D& b) const
    {
        return lower.x <= b.lower.x && lower.y <= b.lower.y && b.upper.x <= upper.x && b.upper.y <= upper.y;
    }
};
inline BoundingRect2D Combine(const BoundingRect2D& a, const BoundingRect2D& b) { return {Min(a.lower, b.lower), Max(a.upper, b.upper)}; }
inline bool Overlaps(const BoundingRect2D& a, const BoundingRect2D& b)
{
    Vec2 d1 = b.lower - a.upper;
    Vec2 d2 = a.lower - b.upper;
    if (d1.x > 0.0f || d1.y > 0.0f)
        return false;
    if (d2.x > 0.0f || d2.y > 0.0f)
        return false;
    return true;
}

// Motion of a body over a step: the pose at fraction beta of the step.
struct BodySweep
{
    Vec2 localCenter;
    Vec2 c0, c;
    float a0 = 0.0f, a = 0.0f;
    float alpha0 = 0.0f;

    void GetPose(Pose2D& xf, float beta) const
    {
        xf.p = (1.0f - beta) * c0 + beta * c;
        float angle = (1.0f - beta) * a0 + beta * a;
        xf.q.Set(angle);
        xf.p -= Mul(xf.q, localCenter);
    }
    void Advance(float alpha)
    {
        float beta = (alpha - alpha0) / (1.0f - alpha0);
        c0 += beta * (c - c0);
        a0 += beta * (a - a0);
        alpha0 = alpha;
    }
    void Normalize()
    {
        const float twoPi = 6.2831855f;
        float d = twoPi * std::floor(a0 * 0.15915494f);
        a0 -= d;
        a -= d;
    }
};
} // namespace physics2d
