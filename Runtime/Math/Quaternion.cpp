/*
 * Converts rotations between quaternions, matrices and Euler angles, and builds them from
 * directions. Two templates do the matrix conversions for both matrix sizes, and the direction
 * builders form a 3x3 matrix first and read the quaternion from it. Quaternions are expected to
 * have unit length and angles are in radians. The Euler functions are a pair: both must treat a
 * rotation order the same way for a round trip to hold.
 */
#include "Runtime/Math/Quaternion.h"

#include <cmath>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
// Fills just the 3x3 part through Get, so one body serves both matrix types. A quarter turn about
// z has z = w = 0.7071, which gives Get(1, 0) = 1: the x axis turns to y.
template<class M>
void WriteRotation(const Quaternionf& q, M& m)
{
    float x = q.x, y = q.y, z = q.z, w = q.w;
    m.Get(0, 0) = 1.0f - 2.0f * (y * y + z * z);
    m.Get(1, 0) = 2.0f * (x * y + w * z);
    m.Get(2, 0) = 2.0f * (x * z - w * y);
    m.Get(0, 1) = 2.0f * (x * y - w * z);
    m.Get(1, 1) = 1.0f - 2.0f * (x * x + z * z);
    m.Get(2, 1) = 2.0f * (y * z + w * x);
    m.Get(0, 2) = 2.0f * (x * z + w * y);
    m.Get(1, 2) = 2.0f * (y * z - w * x);
    m.Get(2, 2) = 1.0f - 2.0f * (x * x + y * y);
}

template<class M>
void ReadRotation(const M& m, Quaternionf& q)
{
    float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    // The trace equals 4w² - 1, so a positive one means |w| is above 0.5 and the root r above 1.
    // Dividing by it then loses no accuracy.
    if (trace > 0.0f)
    {
        float r = std::sqrt(trace + 1.0f);
        q.w = 0.5f * r;
        float f = 0.5f / r;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * f;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * f;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * f;
    }
    else
    {
        // Here w may be close to 0, so the largest of x, y and z is solved for first, found by the
        // largest diagonal element. A half turn about x has the diagonal 1, -1, -1: i is 0, r is 2
        // and x becomes 1.
        static const int kNext[3] = {1, 2, 0};
        int i = 0;
        if (m.Get(1, 1) > m.Get(0, 0))
            i = 1;
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        int j = kNext[i];
        int k = kNext[j];
        float r = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        // Indexes x, y and z as an array, which needs them to stay consecutive floats in
        // Quaternionf.
        float* v = &q.x;
        v[i] = 0.5f * r;
        float f = 0.5f / r;
        q.w = (m.Get(k, j) - m.Get(j, k)) * f;
        v[j] = (m.Get(j, i) + m.Get(i, j)) * f;
        v[k] = (m.Get(k, i) + m.Get(i, k)) * f;
    }
    // Takes out the length error left by rounding or a slightly non-orthogonal matrix.
    q = Normalize(q);
}
}

// Applies the matrix of WriteRotation without storing it; a quaternion that is not of unit length
// would distort the vector.
Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    float x = q.x * 2.0f, y = q.y * 2.0f, z = q.z * 2.0f;
    float xx = q.x * x, yy = q.y * y, zz = q.z * z;
    float xy = q.x * y, xz = q.x * z, yz = q.y * z;
    float wx = q.w * x, wy = q.w * y, wz = q.w * z;
    return Vector3f((1.0f - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
                    (xy + wz) * v.x + (1.0f - (xx + zz)) * v.y + (yz - wx) * v.z,
                    (xz - wy) * v.x + (yz + wx) * v.y + (1.0f - (xx + yy)) * v.z);
}

// Writes all sixteen elements, so any translation already in m is lost.
void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& m)
{
    WriteRotation(q, m);
    m.Get(3, 0) = 0.0f;
    m.Get(3, 1) = 0.0f;
    m.Get(3, 2) = 0.0f;
    m.Get(0, 3) = 0.0f;
    m.Get(1, 3) = 0.0f;
    m.Get(2, 3) = 0.0f;
    m.Get(3, 3) = 1.0f;
}

void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& m)
{
    WriteRotation(q, m);
}

void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q)
{
    ReadRotation(m, q);
}

void MatrixToQuaternion(const Matrix4x4f& m, Quaternionf& q)
{
    ReadRotation(m, q);
}

Quaternionf MultiplyQuaternions3(const Quaternionf& a, const Quaternionf& b, const Quaternionf& c)
{
    return (a * b) * c;
}

// The order's letters give the product from left to right, and the rightmost rotation acts first:
// kOrderYXZ turns about z, then x, then y. Unlisted values are handled as kOrderYXZ, here and in
// QuaternionToEuler.
Quaternionf EulerToQuaternion(const Vector3f& e, RotationOrder order)
{
    Quaternionf X(std::sin(e.x * 0.5f), 0.0f, 0.0f, std::cos(e.x * 0.5f));
    Quaternionf Y(0.0f, std::sin(e.y * 0.5f), 0.0f, std::cos(e.y * 0.5f));
    Quaternionf Z(0.0f, 0.0f, std::sin(e.z * 0.5f), std::cos(e.z * 0.5f));
    switch (order)
    {
        case kOrderZYX: return MultiplyQuaternions3(Z, Y, X);
        case kOrderYZX: return MultiplyQuaternions3(Y, Z, X);
        case kOrderXZY: return MultiplyQuaternions3(X, Z, Y);
        case kOrderZXY: return MultiplyQuaternions3(Z, X, Y);
        case kOrderXYZ: return MultiplyQuaternions3(X, Y, Z);
        case kOrderYXZ:
        default: return MultiplyQuaternions3(Y, X, Z);
    }
}

namespace
{
// Rounding can push the argument slightly past 1, where asin would return NaN.
float ClampedAsin(float v)
{
    return std::asin(v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v));
}
}

// Each case works alike. The middle angle comes from the one matrix element that is its plain
// sine, and the outer two from atan2 of element pairs. When the middle angle is near ±90 degrees
// the outer axes coincide and just their combined turn is defined; the rotation applied first is
// then set to 0 and the other takes the whole turn.
Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder order)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    const float xy = x * y, xz = x * z, xw = x * w, yz = y * z, yw = y * w, zw = z * w;
    // s is half the sine of the middle angle, so this limit is reached about 0.1 degrees from ±90
    // degrees. Closer in, both atan2 arguments approach 0 and the outer angles would be noise.
    const float kGimbal = 0.499999f;
    Vector3f e;
    switch (order)
    {
        case kOrderZYX:
        {
            float s = xz - yw;
            e.y = -ClampedAsin(2.0f * s);
            if (std::fabs(s) < kGimbal)
            {
                e.x = std::atan2(2.0f * (yz + xw), ww - xx - yy + zz);
                e.z = std::atan2(2.0f * (xy + zw), ww + xx - yy - zz);
            }
            else
            {
                // x acts first in this order, so it is the angle given up.
                e.x = 0.0f;
                e.z = std::atan2((xz - yw) * (xw - yz) + (yz + xw) * (xz + yw), (yz + xw) * (xw - yz) - (xz - yw) * (xz + yw));
            }
            break;
        }
        case kOrderYZX:
        {
            float s = xy + zw;
            e.z = ClampedAsin(2.0f * s);
            if (std::fabs(s) < kGimbal)
            {
                e.x = std::atan2(2.0f * (xw - yz), ww - xx + yy - zz);
                e.y = std::atan2(2.0f * (yw - xz), ww + xx - yy - zz);
            }
            else
            {
                e.x = 0.0f;
                e.y = std::atan2((xy + zw) * (yz + xw) + (xw - yz) * (xy - zw), (xw - yz) * (yz + xw) - (xy + zw) * (xy - zw));
            }
            break;
        }
        case kOrderXZY:
        {
            float s = xy - zw;
            e.z = -ClampedAsin(2.0f * s);
            if (std::fabs(s) < kGimbal)
            {
                e.x = std::atan2(2.0f * (yz + xw), ww - xx + yy - zz);
                e.y = std::atan2(2.0f * (xz + yw), ww + xx - yy - zz);
            }
            else
            {
                // y acts first in this order, so x carries the combined turn.
                e.y = 0.0f;
                e.x = std::atan2((xy - zw) * (yw - xz) + (xz + yw) * (xy + zw), (xz + yw) * (yw - xz) - (xy - zw) * (xy + zw));
            }
            break;
        }
        case kOrderZXY:
        {
            float s = yz + xw;
            e.x = ClampedAsin(2.0f * s);
            if (std::fabs(s) < kGimbal)
            {
                e.y = std::atan2(2.0f * (yw - xz), ww - xx - yy + zz);
                e.z = std::atan2(2.0f * (zw - xy), ww - xx + yy - zz);
            }
            else
            {
                e.y = 0.0f;
                e.z = std::atan2((yz + xw) * (xz + yw) + (yw - xz) * (yz - xw), (yw - xz) * (xz + yw) - (yz + xw) * (yz - xw));
            }
            break;
        }
        case kOrderXYZ:
        {
            float s = xz + yw;
            e.y = ClampedAsin(2.0f * s);
            if (std::fabs(s) < kGimbal)
            {
                e.x = std::atan2(2.0f * (xw - yz), ww - xx - yy + zz);
                e.z = std::atan2(2.0f * (zw - xy), ww + xx - yy - zz);
            }
            else
            {
                e.z = 0.0f;
                e.x = std::atan2((xz + yw) * (xy + zw) + (zw - xy) * (xz - yw), (zw - xy) * (xy + zw) - (xz + yw) * (xz - yw));
            }
            break;
        }
        case kOrderYXZ:
        default:
        {
            float s = yz - xw;
            e.x = -ClampedAsin(2.0f * s);
            if (std::fabs(s) < kGimbal)
            {
                e.y = std::atan2(2.0f * (xz + yw), ww - xx - yy + zz);
                e.z = std::atan2(2.0f * (xy + zw), ww - xx + yy - zz);
            }
            else
            {
                // z acts first in this order, so y carries the combined turn.
                e.z = 0.0f;
                e.y = std::atan2((xy + zw) * (yz + xw) + (xw - yz) * (xy - zw), (xw - yz) * (yz + xw) - (xy + zw) * (xy - zw));
            }
            break;
        }
    }
    return e;
}

Quaternionf Slerp(const Quaternionf& a, const Quaternionf& bIn, float t)
{
    Quaternionf b = bIn;
    float d = Dot(a, b);
    // q and -q are the same rotation; flipping one makes the blend take the shorter way round.
    if (d < 0.0f)
    {
        b = -b;
        d = -d;
    }
    // Below 0.95 the quaternions are more than about 18 degrees apart and the sine is a sound
    // divisor. Closer together it tends to 0, so a straight blend is used and brought back to unit
    // length.
    if (d < 0.95f)
    {
        float angle = std::acos(d);
        float sinAngle = std::sin(angle);
        return (a * std::sin((1.0f - t) * angle) + b * std::sin(t * angle)) / sinAngle;
    }
    Quaternionf r = a + (b - a) * t;
    return Normalize(r);
}

// Builds the axes as columns: z along forward, x perpendicular to up and z, y completing the set.
// up need not be perpendicular to forward or of unit length. On false, out holds either the
// identity or what it held before, so the return value has to be checked.
bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f* out)
{
    float mag = Magnitude(forward);
    if (mag < 0.00001f)
    {
        out->SetIdentity();
        return false;
    }
    Vector3f z = forward / mag;
    Vector3f x = Cross(up, z);
    float xMag = Magnitude(x);
    // The cross product vanishes when up is parallel to forward or close to zero, and no sideways
    // direction can be chosen.
    if (xMag < 0.00001f)
    {
        out->SetIdentity();
        return false;
    }
    x /= xMag;
    Vector3f y = Cross(z, x);
    if (std::fabs(SqrMagnitude(y) - 1.0f) > 0.000001f)
        return false;
    out->SetColumn(0, x);
    out->SetColumn(1, y);
    out->SetColumn(2, z);
    return true;
}

bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf* out)
{
    Matrix3x3f m;
    // On failure the caller's quaternion is left unchanged.
    if (!LookRotationToMatrix(forward, up, &m))
        return false;
    MatrixToQuaternion(m, *out);
    return true;
}

// Both vectors must have unit length, because their dot product is used directly as the cosine of
// the angle.
void FromToRotationMatrix(const Vector3f& from, const Vector3f& to, Matrix3x3f& m)
{
    const double kThreshold = 1.0 - 1e-6;
    float e = Dot(from, to);
    if (e > kThreshold)
    {
        m.SetIdentity();
        return;
    }
    // Opposite vectors have no unique axis, so a half turn is made about some u perpendicular to
    // from. For from = (1, 0, 0), l is (0, 0, 1) and u is (0, 1, 0), giving the diagonal -1, 1,
    // -1.
    if (e < -kThreshold)
    {
        Vector3f l(0.0f, from.z, -from.y);
        // The first choice of l shrinks to nothing when from lies along x, so another
        // perpendicular is taken.
        if (from.y * from.y + from.z * from.z < 1e-6f)
            l = Vector3f(-from.z, 0.0f, from.x);
        l = Normalize(l);
        Vector3f u = Cross(l, from);
        const Vector3f& f = from;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m.Get(r, c) = u[r] * u[c] - f[r] * f[c] - l[r] * l[c];
        return;
    }
    Vector3f v = Cross(from, to);
    // Axis-angle rotation without trigonometry: v has the sine as its length, so h equals 1 / (1 +
    // e). Both near-parallel cases are handled above because v·v goes to 0 there. From x to y, e =
    // 0 and h = 1, so Get(1, 0) = 1 and Get(0, 1) = -1.
    float h = (1.0f - e) / Dot(v, v);
    float hvx = h * v.x, hvz = h * v.z;
    float hvxy = hvx * v.y, hvxz = hvx * v.z, hvyz = hvz * v.y;
    m.Get(0, 0) = e + hvx * v.x;
    m.Get(0, 1) = hvxy - v.z;
    m.Get(0, 2) = hvxz + v.y;
    m.Get(1, 0) = hvxy + v.z;
    m.Get(1, 1) = e + h * v.y * v.y;
    m.Get(1, 2) = hvyz - v.x;
    m.Get(2, 0) = hvxz - v.y;
    m.Get(2, 1) = hvyz + v.x;
    m.Get(2, 2) = e + hvz * v.z;
}

Quaternionf FromToRotation(const Vector3f& from, const Vector3f& to)
{
    float fromMag = Magnitude(from);
    float toMag = Magnitude(to);
    // A vector this short has no reliable direction, and dividing by its length would blow up, so
    // no rotation is returned.
    if (fromMag < 0.00001f || toMag < 0.00001f)
        return Quaternionf::identity();
    Matrix3x3f m;
    FromToRotationMatrix(from / fromMag, to / toMag, m);
    Quaternionf q;
    MatrixToQuaternion(m, q);
    return q;
}
