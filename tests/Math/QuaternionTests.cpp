/*
 * Checks quaternions against Euler angles and matrices, and the interpolation, look and
 * normalising functions for quaternions and vectors. Conversions are mostly tested by a round
 * trip, with rotations compared up to sign because q and -q turn a vector alike. The remaining
 * cases pick inputs for which the usual formula breaks down, such as parallel, opposite or zero
 * vectors and lengths whose squares do not fit a float, and fix what is returned instead.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace quaternion_tests
{

namespace
{
const float kPI = 3.14159265358979323846f;
const float kDeg = kPI / 180.0f;

// Same rotation (q and -q are the same rotation).
void ExpectSameRotation(const Quaternionf& a, const Quaternionf& b, float eps)
{
    // Valid for unit quaternions only, since the dot product also scales with length. It is the
    // cosine of half the angle between the rotations, which is flat near 1: an eps of 1e-6 still
    // accepts about 0.16 degrees.
    EXPECT_NEAR(1.0f, std::fabs(Dot(a, b)), eps) << a.x << " " << a.y << " " << a.z << " " << a.w << " vs " << b.x << " " << b.y << " " << b.z << " " << b.w;
}
}

TEST(Quaternion, EulerRoundTripForEveryOrder)
{
    const Vector3f angles[] = {Vector3f(10, 20, 30), Vector3f(-40, 60, -75), Vector3f(170, -30, 5), Vector3f(0, 0, 0)};
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        for (const Vector3f& a : angles)
        {
            Vector3f radians = a * kDeg;
            Quaternionf q = EulerToQuaternion(radians, RotationOrder(order));
            Vector3f back = QuaternionToEuler(q, RotationOrder(order));
            ExpectSameRotation(q, EulerToQuaternion(back, RotationOrder(order)), 1e-5f);
            // Several angle triples can describe one rotation, so the angles themselves are
            // compared only when each is under 90 degrees. For (170, -30, 5) only the rotation has
            // to match.
            if (std::fabs(a.x) < 90 && std::fabs(a.y) < 90 && std::fabs(a.z) < 90)
            {
                EXPECT_TRUE(CompareApproximately(radians, back, 1e-4f)) << "order " << order;
            }
        }
    }
}

TEST(Quaternion, EulerGimbalLockZeroesTheListedAxis)
{
    // Middle axis at +-90 degrees; the first listed zero axis comes back 0
    // and the remaining angle still reproduces the rotation.
    struct Case { int order; Vector3f angles; int zeroAxis; };
    // zeroAxis indexes x, y, z as 0, 1, 2. In the first case y is the middle axis at 90 degrees,
    // so x and z turn about the same line: x comes back as 0 and z carries the combined angle.
    const Case cases[] = {
        {kOrderZYX, Vector3f(20, 90, 30), 0},
        {kOrderYZX, Vector3f(20, 30, 90), 0},
        {kOrderXZY, Vector3f(20, 30, -90), 1},
        {kOrderZXY, Vector3f(90, 30, 40), 1},
        {kOrderYXZ, Vector3f(90, 30, 40), 2},
        {kOrderYXZ, Vector3f(-90, 30, 40), 2},
        {kOrderXYZ, Vector3f(20, -90, 40), 2},
    };
    for (const Case& c : cases)
    {
        Quaternionf q = EulerToQuaternion(c.angles * kDeg, RotationOrder(c.order));
        Vector3f back = QuaternionToEuler(q, RotationOrder(c.order));
        // Compared exactly, because the axis has to be set to zero, not merely computed as
        // something close to it.
        EXPECT_EQ(0.0f, back[c.zeroAxis]) << "order " << c.order;
        ExpectSameRotation(q, EulerToQuaternion(back, RotationOrder(c.order)), 1e-4f);
    }
}

TEST(Quaternion, DefaultOrderMatchesEulerToMatrix)
{
    Vector3f e = Vector3f(25, -40, 70) * kDeg;
    Matrix3x3f a, b;
    EulerToMatrix(e, a);
    // No order is passed, so this ties the default argument to the order that EulerToMatrix uses.
    // If only one of them changed, the matrices would differ.
    QuaternionToMatrix3x3(EulerToQuaternion(e), b);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-6f);
}

TEST(Quaternion, MatrixConversionRoundTrip)
{
    // Include rotations near a half turn so every branch of the matrix
    // reader runs.
    const Quaternionf qs[] = {Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f)), Normalize(Quaternionf(0.9f, 0.1f, 0.1f, 0.05f)),
                              Normalize(Quaternionf(0.1f, 0.95f, 0.1f, 0.05f)), Normalize(Quaternionf(0.1f, 0.1f, 0.95f, 0.05f))};
    for (const Quaternionf& q : qs)
    {
        Matrix4x4f m;
        QuaternionToMatrix(q, m);
        Quaternionf back;
        MatrixToQuaternion(m, back);
        ExpectSameRotation(q, back, 1e-6f);
        Vector3f v(0.3f, -1.2f, 2.0f);
        // The round trip alone would miss an error made alike in both directions, such as a
        // transposed matrix, so the matrix must also turn a vector as the quaternion does.
        EXPECT_TRUE(CompareApproximately(m.MultiplyVector3(v), RotateVectorByQuat(q, v), 1e-5f));
    }
}

TEST(Quaternion, SlerpTowardsNegatedIsConstant)
{
    Quaternionf q = Normalize(Quaternionf(0.2f, -0.3f, 0.4f, 0.8f));
    // The dot product of q and -q is -1. Unless one sign is flipped first, the interpolation would
    // treat them as far apart and divide by a sine close to zero.
    for (float t : {0.0f, 0.3f, 1.0f})
        ExpectSameRotation(q, Slerp(q, -q, t), 1e-6f);

    Quaternionf a = Quaternionf::identity();
    Quaternionf b = EulerToQuaternion(Vector3f(0, 90 * kDeg, 0));
    ExpectSameRotation(EulerToQuaternion(Vector3f(0, 45 * kDeg, 0)), Slerp(a, b, 0.5f), 1e-6f);
}

TEST(Quaternion, LookRotation)
{
    Matrix3x3f m = Matrix3x3f::zero;
    // Forward is parallel to up, so their cross product gives no side axis. The call reports
    // failure yet still writes to the matrix, which started as zero: the first row begins 1, 0, as
    // in the identity.
    EXPECT_FALSE(LookRotationToMatrix(Vector3f(0, 2, 0), Vector3f(0, 1, 0), &m));
    EXPECT_EQ(1.0f, m.Get(0, 0));
    EXPECT_EQ(0.0f, m.Get(0, 1));
    EXPECT_FALSE(LookRotationToMatrix(Vector3f(0, 0, 0), Vector3f(0, 1, 0), &m));

    // Not a unit quaternion, so the checks below can pass only if the call writes its result.
    Quaternionf q(9, 9, 9, 9);
    ASSERT_TRUE(LookRotationToQuaternion(Vector3f(1, 0, 0), Vector3f(0, 1, 0), &q));
    EXPECT_TRUE(CompareApproximately(RotateVectorByQuat(q, Vector3f(0, 0, 1)), Vector3f(1, 0, 0)));
    EXPECT_TRUE(CompareApproximately(RotateVectorByQuat(q, Vector3f(0, 1, 0)), Vector3f(0, 1, 0)));
}

TEST(Quaternion, FromToRotation)
{
    struct Case { Vector3f from, to; };
    // The inputs need not have unit length. For a half turn the cross product is zero and gives no
    // axis, so some perpendicular one has to be chosen.
    const Case cases[] = {
        {Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {Vector3f(0, 0, 3), Vector3f(1, 1, 0)},
        {Vector3f(1, 0, 0), Vector3f(-1, 0, 0)},  // half turn
        {Vector3f(0, 1, 0), Vector3f(0, -1, 0)},  // half turn
        {Vector3f(1, 2, 3), Vector3f(1, 2, 3)},   // identity
    };
    for (const Case& c : cases)
    {
        Quaternionf q = FromToRotation(c.from, c.to);
        EXPECT_TRUE(CompareApproximately(RotateVectorByQuat(q, Normalize(c.from)), Normalize(c.to), 1e-5f));
    }
    // A zero vector has no direction, and the result is then exactly the identity.
    EXPECT_EQ(Quaternionf::identity(), FromToRotation(Vector3f(0, 0, 0), Vector3f(1, 0, 0)));
}

TEST(Vector3, MoveRotateSlerpAndOrthonormalise)
{
    // The distance is about 7.07, less than the allowed step of 100, so the result is the target
    // itself with no overshoot.
    EXPECT_EQ(Vector3f(3, 4, 5), MoveTowards(Vector3f(0, 0, 0), Vector3f(3, 4, 5), 100.0f));
    EXPECT_TRUE(CompareApproximately(Vector3f(0, 1, 0), MoveTowards(Vector3f(0, 0, 0), Vector3f(0, 10, 0), 1.0f)));

    // Angle and length have separate limits: the turn stops at 45 of the 90 degrees, and the
    // length grows from 1 by at most 0.5 towards 2.
    Vector3f r = RotateTowards(Vector3f(1, 0, 0), Vector3f(0, 2, 0), kPI / 4, 0.5f);
    EXPECT_NEAR(1.5f, Magnitude(r), 1e-5f);
    EXPECT_NEAR(45.0f * kDeg, std::acos(r.x / Magnitude(r)), 1e-5f);

    // Length is interpolated along with direction: halfway between 1 and 3 is 2.
    Vector3f s = SlerpVectors(Vector3f(1, 0, 0), Vector3f(0, 0, 3), 0.5f);
    EXPECT_NEAR(2.0f, Magnitude(s), 1e-5f);
    EXPECT_NEAR(s.x, s.z, 1e-5f);
    // Opposite vectors have no unique path between them. The midpoint must be perpendicular to
    // both and of unit length, but which perpendicular is left open.
    Vector3f opposite = SlerpVectors(Vector3f(1, 0, 0), Vector3f(-1, 0, 0), 0.5f);
    EXPECT_NEAR(0.0f, opposite.x, 1e-5f);
    EXPECT_NEAR(1.0f, Magnitude(opposite), 1e-5f);

    Vector3f n(0, 0, 0), t(1, 1, 0);
    // A zero normal is replaced by the x axis; the tangent (1, 1, 0) then loses its x part and
    // becomes (0, 1, 0).
    OrthoNormalize(&n, &t);
    EXPECT_EQ(Vector3f(1, 0, 0), n);
    EXPECT_TRUE(CompareApproximately(Vector3f(0, 1, 0), t));
    Vector3f n2(2, 0, 0), t2(4, 0, 0);
    // Nothing remains of a parallel tangent once its part along the normal is removed, so another
    // perpendicular must be supplied.
    OrthoNormalize(&n2, &t2);
    EXPECT_NEAR(0.0f, Dot(n2, t2), 1e-6f);
    EXPECT_NEAR(1.0f, Magnitude(t2), 1e-6f);
}

TEST(Vector3, NormalizeRobustHandlesTinyHugeAndZero)
{
    float r = -1;
    // The length, about 1.4e-9, is below the given limit of 1e-8. The result is then a fixed up
    // vector, and r, otherwise the reciprocal of the length, is 0.
    EXPECT_EQ(Vector3f(0, 1, 0), NormalizeRobust(Vector3f(1e-9f, 0, -1e-9f), 1e-8f, r));
    EXPECT_EQ(0.0f, r);

    // Squaring 3e-30 gives about 1e-59, which is zero in a float, so the vector must be scaled up
    // before its length is taken. The 1e30 case below overflows in the same way.
    Vector3f tiny = NormalizeRobust(Vector3f(3e-30f, -4e-30f, 0), 0.0f, r);
    EXPECT_NEAR(0.6f, tiny.x, 1e-6f);
    EXPECT_NEAR(-0.8f, tiny.y, 1e-6f);
    EXPECT_NEAR(1.0f / 5e-30f, r, 1e24f);

    Vector3f huge = NormalizeRobust(Vector3f(0, 3e30f, -4e30f), 0.0f, r);
    EXPECT_NEAR(0.6f, huge.y, 1e-6f);
    EXPECT_NEAR(-0.8f, huge.z, 1e-6f);
}

}  // namespace quaternion_tests
