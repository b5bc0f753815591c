/*
 * Checks world-space reads and writes of Transform against hand-worked values and against each
 * other: walks up the parents, matrices, batched points, world placement and change marks. Most
 * tests build a short parent chain with awkward scales or rotations, go from local to world, and
 * either compare with a known result or go back again. Exact comparisons are used where two routes
 * must do the same arithmetic or where nothing may be written, and tolerances where rounding may
 * differ. Tests of change marks first register a system through Watch and then ask Changed.
 */
#include "TransformFixture.h"

#include <cmath>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
// Sine and cosine of 45 degrees, so a quaternion with this value in one axis and in w is a quarter
// turn about that axis.
const float kHalfSqrt2 = 0.70710678f;

void ExpectNearQ(const Quaternionf& e, const Quaternionf& a, float epsilon = 1e-5f)
{
    // q and -q are the same rotation.
    const float sign = Dot(e, a) < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(e.x, sign * a.x, epsilon);
    EXPECT_NEAR(e.y, sign * a.y, epsilon);
    EXPECT_NEAR(e.z, sign * a.z, epsilon);
    EXPECT_NEAR(e.w, sign * a.w, epsilon);
}

class WorldTransformTest : public TransformTest
{
protected:
    // Whether a fresh system sees a change of the node.
    bool Watch(Transform& t)
    {
        // Registers once per test: the fixture object is new for each test and starts at -1.
        if (m_System < 0)
            m_System = GetTransformChangeDispatch().RegisterSystem(kInterestPosition | kInterestRotation | kInterestScale);
        GetTransformChangeDispatch().SetSystemInterested(*t.GetHierarchy(), t.GetTransformAccess().index, m_System, true);
        // Both callers ignore this answer. They call Watch before the steps under test and use
        // Changed for the checks that follow.
        return GetTransformChangeDispatch().CheckChanged(uint64_t(1) << m_System);
    }
    bool Changed() { return GetTransformChangeDispatch().CheckChanged(uint64_t(1) << m_System); }
    int m_System = -1;
};

TEST_F(WorldTransformTest, WorldValuesThroughRotatedScaledParent)
{
    Transform* root = Make("root");
    root->SetPosition(Vector3f(1, 0, 0));
    ExpectNear(Vector3f(1, 0, 0), root->GetLocalPosition());
    root->SetLocalRotation(Quaternionf(0, kHalfSqrt2, 0, kHalfSqrt2));
    root->SetLocalScale(Vector3f(2, 2, 2));
    Transform* child = Make("child", root);
    child->SetLocalPosition(Vector3f(1, 0, 0));
    // Traced: (1, 0, 0) is doubled to (2, 0, 0), the quarter turn about y takes x to -z and gives
    // (0, 0, -2), and the root's position adds 1 in x.
    ExpectNear(Vector3f(1, 0, -2), child->GetPosition());
    ExpectNear(Vector3f(1, 0, -2), root->TransformPoint(Vector3f(1, 0, 0)));
    ExpectNear(Vector3f(1, 0, 0), root->InverseTransformPoint(Vector3f(1, 0, -2)));
    ExpectNear(Vector3f(2, 2, 2), child->GetLossyScale());
    Vector3f position;
    Quaternionf rotation;
    child->GetPositionAndRotation(position, rotation);
    ExpectNear(child->GetPosition(), position);
    ExpectNearQ(child->GetRotation(), rotation);

    // Matrices agree with the walks and invert each other.
    Transform* grandchild = Make("grandchild", child);
    // The uneven scale sits on the last level only, below a uniformly scaled root, so the chain
    // has no shear.
    grandchild->SetLocalTRS(Vector3f(0, 3, 1), Quaternionf(0.2f, 0.1f, 0.3f, 0.9f), Vector3f(1, 3, 0.5f));
    const Matrix4x4f toWorld = grandchild->GetLocalToWorldMatrix();
    const Matrix4x4f toLocal = grandchild->GetWorldToLocalMatrix();
    const Vector3f p(0.5f, -1, 2);
    // The matrix and the walk up the parents round differently, hence the wider tolerance.
    ExpectNear(grandchild->TransformPoint(p), toWorld.MultiplyPoint3(p), 1e-4f);
    ExpectNear(p, toLocal.MultiplyPoint3(toWorld.MultiplyPoint3(p)), 1e-4f);
    ExpectNear(p, grandchild->InverseTransformPoint(grandchild->TransformPoint(p)), 1e-4f);
    const Vector3f v(1, 2, 3);
    // A vector ignores the positions in the chain but not the scales, so the round trip must
    // divide them out again.
    ExpectNear(v, grandchild->InverseTransformVector(toWorld.MultiplyVector3(v)), 1e-4f);

    // Several points at once land exactly where each one alone does.
    Vector3f corners[4] = {{0, 0, 0}, {0, 2.5f, 0}, {4, 2.5f, -1}, {4, 0, 7}};
    Vector3f each[4];
    for (int i = 0; i < 4; ++i)
        each[i] = grandchild->TransformPoint(corners[i]);
    // Overwrites the corners in place, which is why the single results were collected first. The
    // comparison is exact: the batch must do the same arithmetic in the same order.
    grandchild->TransformPoints(corners, 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(each[i].x, corners[i].x) << i;
        EXPECT_EQ(each[i].y, corners[i].y) << i;
        EXPECT_EQ(each[i].z, corners[i].z) << i;
    }
}

// An unrotated chain's rect corners come out as TransformPoints gives them;
// a turned level, or a coordinate that overflows, leaves them to it.
TEST_F(WorldTransformTest, UnrotatedRectCornersMatchTheTransformedPoints)
{
    Transform* parent = Make("parent");
    // The negative x scale turns the rect around: x = -2.1 becomes -2.1 * 3 + 0.25 = -6.05 in the
    // parent and -6.05 * -1.3 + 10.1 = 17.965 in the world, while 5.7 ends at -12.455. The values
    // stay in their input slots and are not sorted.
    parent->SetLocalScale(Vector3f(-1.3f, 0.7f, 2));
    parent->SetLocalPosition(Vector3f(10.1f, -3.3f, 4));
    Transform* child = Make("child", parent);
    child->SetLocalPosition(Vector3f(0.25f, 7.5f, -1));
    child->SetLocalScale(Vector3f(3, 1.1f, 1));
    float xs[2] = {-2.1f, 5.7f}, ys[2] = {0.3f, 9.9f};
    Vector3f corners[4] = {{xs[0], ys[0], 0}, {xs[0], ys[1], 0}, {xs[1], ys[1], 0}, {xs[1], ys[0], 0}};
    // The reference corners are built before the rect call, as that call replaces xs and ys with
    // its results.
    child->TransformPoints(corners, 4);
    ASSERT_TRUE(child->TransformUnrotatedRect(xs, ys));
    // Opposite corners 0 and 2 cover all four values. The other two confirm that each edge is
    // shared exactly.
    EXPECT_EQ(corners[0].x, xs[0]);
    EXPECT_EQ(corners[0].y, ys[0]);
    EXPECT_EQ(corners[2].x, xs[1]);
    EXPECT_EQ(corners[2].y, ys[1]);
    EXPECT_EQ(corners[1].x, xs[0]);
    EXPECT_EQ(corners[3].y, ys[0]);

    // 3e38 times the child's x scale of 3 is already beyond the float range of about 3.4e38.
    float huge[2] = {0, 3e38f}, small[2] = {0, 1};
    parent->SetLocalScale(Vector3f(10, 1, 1));
    EXPECT_FALSE(child->TransformUnrotatedRect(huge, small));
    // Back to plain scale, so that only the quarter turn can be the reason for the refusal.
    parent->SetLocalScale(Vector3f(1, 1, 1));
    parent->SetLocalRotation(Quaternionf(0, 0, kHalfSqrt2, kHalfSqrt2));
    float x2[2] = {0, 1}, y2[2] = {0, 1};
    EXPECT_FALSE(child->TransformUnrotatedRect(x2, y2));

    // Zeros of either sign are the identity; a z scale that is not finite
    // fails as an x or y one does; a position that is not finite on the
    // last level is the answer, as the points give it.
    const struct
    {
        Quaternionf rotation;
        Vector3f scale, position;
        // The expected return value; when it is false the outputs are not looked at.
        bool unrotated;
    } cases[] = {
        {Quaternionf(-0.0f, 0.0f, -0.0f, 1), Vector3f(2, 3, 1), Vector3f(1, 2, 0), true},
        {Quaternionf(0, 0, 0, 1), Vector3f(1, 1, INFINITY), Vector3f(0, 0, 0), false},
        {Quaternionf(0, 0, 0, 1), Vector3f(1, NAN, 1), Vector3f(0, 0, 0), false},
        {Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1), Vector3f(INFINITY, 0, 0), true},
    };
    // The child keeps its z position of -1, so an infinite z scale on the parent gives a z that is
    // not finite although the rect itself is flat.
    for (const auto& c : cases)
    {
        parent->SetLocalRotation(c.rotation);
        parent->SetLocalScale(c.scale);
        parent->SetLocalPosition(c.position);
        float x3[2] = {-1, 2}, y3[2] = {0.5f, 4};
        Vector3f points[4] = {{x3[0], y3[0], 0}, {x3[0], y3[1], 0}, {x3[1], y3[1], 0}, {x3[1], y3[0], 0}};
        child->TransformPoints(points, 4);
        ASSERT_EQ(child->TransformUnrotatedRect(x3, y3), c.unrotated) << c.scale.z << " " << c.position.x;
        if (c.unrotated)
        {
            EXPECT_EQ(points[0].x, x3[0]);
            EXPECT_EQ(points[0].y, y3[0]);
            EXPECT_EQ(points[2].x, x3[1]);
            EXPECT_EQ(points[2].y, y3[1]);
        }
    }
}

TEST_F(WorldTransformTest, MirroredParentNegatesRotationAndRoundTrips)
{
    Transform* parent = Make("parent");
    parent->SetLocalScale(Vector3f(-1, 1, 1));
    parent->SetLocalRotation(Quaternionf(0, 0, kHalfSqrt2, kHalfSqrt2));
    Transform* child = Make("child", parent);
    // Normalised here so that it can be compared with what the setter stores.
    const Quaternionf local = NormalizeTransformRotation(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    child->SetLocalRotation(local);
    // Mirroring x reverses turns about y and z but not about x, so the child's y and z components
    // change sign before the parent's rotation is applied.
    const Quaternionf expected = parent->GetLocalRotation() * Quaternionf(local.x, -local.y, -local.z, local.w);
    ExpectNearQ(expected, child->GetRotation());
    // Resets the child, so that the local rotation found afterwards can only come from SetRotation
    // undoing the mirror.
    child->SetLocalRotation(Quaternionf(0, 0, 0, 1));
    child->SetRotation(expected);
    ExpectNearQ(local, child->GetLocalRotation());

    // Directions round-trip under negative scales; -0 is not negative there.
    Transform* deep = Make("deep", child);
    child->SetLocalScale(Vector3f(1, -2, -0.0f));
    deep->SetLocalRotation(Quaternionf(0.3f, 0, 0, 0.95f));
    const Vector3f d(0.3f, -0.5f, 0.8f);
    // Holds even with a zero scale on an axis, since a direction takes only the signs of the
    // scales and not their sizes.
    ExpectNear(d, deep->InverseTransformDirection(deep->TransformDirection(d)));

    // World placement: converting into the parent and back gives the start.
    Vector3f position(1, 2, 3);
    Quaternionf rotation = NormalizeTransformRotation(Quaternionf(0.4f, 0.1f, -0.2f, 0.8f));
    Matrix3x3f scale;
    scale.SetIdentity();
    // Returns true because the placement changed. The scale is passed as a full matrix, here the
    // identity, under a parent that is mirrored and turned.
    ASSERT_TRUE(TransformHierarchy::SetWorldPlacement(child->GetTransformAccess(), position, rotation, scale));
    Vector3f p2;
    Quaternionf r2;
    Matrix3x3f s2;
    TransformHierarchy::CopyWorldPlacement(child->GetTransformAccess(), p2, r2, s2);
    ExpectNear(position, p2, 1e-4f);
    ExpectNearQ(rotation, r2, 1e-4f);
}

TEST_F(WorldTransformTest, WorldPlacementIntoScaledAndFlatParents)
{
    struct Case
    {
        Vector3f parentScale;
        Vector3f worldPosition;
        float worldScale;
        Vector3f localPosition;
        Vector3f localScale;
    };
    // In the first row the world x of 4 becomes 4 / 2 = 2 and the scale 2 / 2 = 1. In the second
    // the parent is flat in x, so no local x can reach 4; position and scale on that axis become 0
    // instead of infinite, and y and z pass through unchanged.
    const Case cases[] = {
        { Vector3f(2, 2, 2), Vector3f(4, 0, 0), 2.0f, Vector3f(2, 0, 0), Vector3f(1, 1, 1) },
        { Vector3f(0, 1, 1), Vector3f(4, 5, 0), 1.0f, Vector3f(0, 5, 0), Vector3f(0, 1, 1) },
    };
    for (const Case& c : cases)
    {
        Transform* parent = Make("parent");
        parent->SetLocalScale(c.parentScale);
        Transform* child = Make("child", parent);
        Matrix3x3f scale;
        scale.SetIdentity();
        scale.Get(0, 0) = scale.Get(1, 1) = scale.Get(2, 2) = c.worldScale;
        TransformHierarchy::SetWorldPlacement(child->GetTransformAccess(), c.worldPosition, Quaternionf(0, 0, 0, 1), scale);
        ExpectNear(c.localPosition, child->GetLocalPosition());
        ExpectNear(c.localScale, child->GetLocalScale());
        ExpectNear(c.localPosition, parent->InverseTransformPoint(c.worldPosition));
        // The same placement again reports no change, also under the flat parent, where the wanted
        // world x was never reached.
        EXPECT_FALSE(TransformHierarchy::SetWorldPlacement(child->GetTransformAccess(), c.worldPosition, Quaternionf(0, 0, 0, 1), scale));
    }
    // A root takes the world values as they are.
    Transform* root = Make("root");
    Matrix3x3f scale;
    scale.SetIdentity();
    TransformHierarchy::SetWorldPlacement(root->GetTransformAccess(), Vector3f(7, 8, 9), Quaternionf(0, 0, 0, 1), scale);
    ExpectNear(Vector3f(7, 8, 9), root->GetLocalPosition());
}

TEST_F(WorldTransformTest, SettersNormaliseAndMarkOnlyRealChanges)
{
    Transform* t = Make("t");
    Watch(*t);
    t->SetLocalPosition(Vector3f(0, 0, 0));
    EXPECT_FALSE(Changed());
    // Normalises to the identity already stored, so the comparison has to be made after
    // normalising for the node to stay unmarked.
    t->SetLocalRotation(Quaternionf(0, 0, 0, 2));
    EXPECT_FALSE(Changed());
    // A zero quaternion has no direction and is taken as the identity, not divided by its zero
    // length.
    t->SetLocalRotation(Quaternionf(0, 0, 0, 0));
    ExpectNearQ(Quaternionf(0, 0, 0, 1), t->GetLocalRotation(), 0.0f);
    EXPECT_FALSE(t->RotateAround(Vector3f(0, 0, 0), 1.0f));
    EXPECT_FALSE(t->RotateAround(Vector3f(0, 1, 0), 0.0f));
    EXPECT_FALSE(Changed());
    t->SetLocalPosition(Vector3f(1, 0, 0));
    EXPECT_TRUE(Changed());
    // The axis need not be of unit length. The transform turns about itself, so its position stays
    // at (1, 0, 0).
    EXPECT_TRUE(t->RotateAround(Vector3f(0, 2, 0), 3.14159265f / 2));
    ExpectNearQ(Quaternionf(0, kHalfSqrt2, 0, kHalfSqrt2), t->GetRotation(), 1e-4f);
    ExpectNear(Vector3f(1, 0, 0), t->GetPosition());
    EXPECT_TRUE(Changed());
    // Components too large to square are brought down before normalising.
    t->SetLocalRotation(Quaternionf(0, 4e19f, 0, -4e19f));
    // 4e19 squared is 1.6e39, above the float limit, so a plain length would be infinite and the
    // quotient zero. The signs are kept, although the negated quaternion would be the same
    // rotation.
    EXPECT_EQ(Quaternionf(0, 1, 0, -1) / std::sqrt(2.0f), t->GetLocalRotation());
    t->SetLocalRotation(Quaternionf(-1e30f, 0, 0, 0));
    EXPECT_EQ(Quaternionf(-1, 0, 0, 0), t->GetLocalRotation());
}

TEST_F(WorldTransformTest, RotatingByNothingLeavesAChildUnderATurnedParentAlone)
{
    Transform* parent = Make("parent");
    parent->SetLocalRotation(Quaternionf(0.1f, 0.7f, 0.3f, 0.5f));
    parent->SetLocalScale(Vector3f(1.5f, -2.0f, 0.7f));
    Transform* child = Make("child", parent);
    child->SetLocalRotation(Quaternionf(0.6f, 0, 0, 0.8f));
    const Quaternionf stored = child->GetLocalRotation();
    // A precondition: normalising the stored value again must give the same bits, or the exact
    // comparison at the end would prove nothing.
    ASSERT_EQ(stored, NormalizeTransformRotation(stored));
    Watch(*child);
    struct Case
    {
        Vector3f axis;
        float angle;
    };
    const Case cases[] = {
        { Vector3f(0, 0, 0), 1.0f },
        { Vector3f(1e-16f, 0, 0), 2.0f }, // too short to have a direction
        { Vector3f(0, 1, 0), 0.0f },
        { Vector3f(0.3f, -0.4f, 0.5f), -0.0f },
    };
    // Repeated, because going to world space and back under this turned, mirrored parent could
    // lose a little each time. A rotation by nothing has to return before it writes.
    for (const Case& c : cases)
        for (int i = 0; i < 20; ++i)
            EXPECT_FALSE(child->RotateAround(c.axis, c.angle)) << c.axis.x << " " << c.angle << " #" << i;
    EXPECT_EQ(stored, child->GetLocalRotation());
    EXPECT_FALSE(Changed());
}

TEST_F(WorldTransformTest, TransformTypes)
{
    struct Case
    {
        Vector3f scale;
        int type;
    };
    // The rows show how the values combine: 1 for a uniform scale, 2 for an uneven one, and 4 more
    // when the scale mirrors. (-1, 1, 1) is uneven and mirrored, 2 + 4 = 6, while two negative
    // axes cancel and leave 2. A deviation of 0.00005 from 1 still counts as no scale.
    const Case cases[] = {
        { Vector3f(2, 2, 2), 1 }, { Vector3f(1, 1, 1.00005f), 0 }, { Vector3f(1, 2, 1), 2 },
        { Vector3f(-1, 1, 1), 6 }, { Vector3f(-1, -1, 1), 2 },
    };
    Transform* t = Make("t");
    for (const Case& c : cases)
    {
        t->SetLocalScale(c.scale);
        EXPECT_EQ(c.type, t->GetTransformType()) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
    struct Pair
    {
        Vector3f parent;
        Vector3f child;
        int world;
    };
    // In a chain, uneven wins over uniform, so 2 with 1 gives 2. Two levels that are each
    // mirrored, 6 and 6, cancel the mirroring and leave 2.
    const Pair pairs[] = { { Vector3f(1, 2, 1), Vector3f(2, 2, 2), 2 }, { Vector3f(-1, 1, 1), Vector3f(1, -1, 1), 2 } };
    for (const Pair& p : pairs)
    {
        Transform* parent = Make("parent");
        Transform* child = Make("child", parent);
        parent->SetLocalScale(p.parent);
        child->SetLocalScale(p.child);
        EXPECT_EQ(p.world, child->GetTransformType());
    }
}
}
