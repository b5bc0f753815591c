// The vector, rotation, matrix, colour and shape value types: their
// thresholds, comparisons and the results of the engine's maths behind them.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Managed/VelmoEngine/ApiAttributes.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/ScriptingBindings/BindingsTestSupport.h"

namespace value_type_tests
{

using namespace VelmoEngine;

namespace
{
// Pins down the numeric behaviour of the value types scripts use, together with property names and
// two attributes. The fixture starts the bindings runtime, which boxing, raising and class lookups
// need. Members are mostly called directly as C++ functions; the later tests also go through
// runtime invocation, where arguments are passed as pointers and errors come back as objects. Box
// supplies the objects that Equals takes, and ExpectVectorNear handles results that carry rounding
// error.
class ValueTypeTest : public ::testing::Test
{
protected:
    void SetUp() override { StartBindingsRuntime(); }
};

// Compares each component with an absolute tolerance, for results that pass through square roots
// or trigonometry. A caller can widen it where more error builds up, as the Euler angle check does
// with 1e-3.
void ExpectVectorNear(Vector3 a, Vector3 b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Equals takes an object, so values are boxed first. The class follows from the static type T,
// which lets a test hand a boxed Vector2 to a Vector3.
template<class T>
XentraObject* Box(const T& v)
{
    return xentra_value_box(XentraClassBinding<T>::klass, &v);
}

TEST_F(ValueTypeTest, NormalizingTreatsTinyVectorsAsZero)
{
    struct Case
    {
        // The inputs lie on both sides of the cut-off: a length of 1e-6 gives zero, while 2e-5
        // gives a full unit vector. The last one has length 5, so 3 and 4 become 0.6 and 0.8.
        Vector3 in, out;
    } cases[] = {{{0, 0, 0}, {0, 0, 0}}, {{1e-6f, 0, 0}, {0, 0, 0}}, {{2e-5f, 0, 0}, {1, 0, 0}}, {{0, 3, 4}, {0, 0.6f, 0.8f}}};
    for (const Case& c : cases)
    {
        Vector3 n = Vector3::NormalizeVector(c.in);
        EXPECT_TRUE(n.EqualsValue(c.out)) << c.in.x << " " << c.in.y;
        // The form that changes the vector itself must agree with the one that returns a copy, for
        // the zero results too.
        Vector3 inPlace = c.in;
        inPlace.Normalize();
        EXPECT_TRUE(inPlace.EqualsValue(n));
    }
    Vector2 tiny = {1e-6f, 0};
    EXPECT_TRUE(Vector2::op_Equality(tiny.get_normalized(), Vector2::zeroVector));
    EXPECT_EQ((Vector2{2e-5f, 0}).get_normalized().x, 1.0f);
    // An angle against a vector that normalises to zero is 90 degrees.
    EXPECT_FLOAT_EQ(Vector3::Angle({1, 0, 0}, {1e-6f, 0, 0}), 90.0f);
}

TEST_F(ValueTypeTest, EqualityIsApproximateAndEqualsIsExact)
{
    // The x values differ by about 1e-6, which a float still stores as two distinct numbers, so ==
    // accepts the pair and Equals does not.
    Vector3 a = {1, 0, 0}, b = {1.000001f, 0, 0};
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a.Equals(Box(b)));
    EXPECT_TRUE(a.Equals(Box(a)));
    EXPECT_FALSE(a.Equals(nullptr));
    // The x and y match, but a box of another type is never equal.
    EXPECT_FALSE(a.Equals(Box(Vector2{1, 0})));
    Vector3 nan = {std::nanf(""), 0, 0};
    // A plain float comparison would say that a NaN differs from itself; Equals has to treat it as
    // equal.
    EXPECT_TRUE(nan.Equals(Box(nan)));
    EXPECT_TRUE(Vector4::op_Equality({0, 0, 0, 1}, {0, 0, 0, 1.000005f}));
    EXPECT_FALSE((Vector4{0, 0, 0, 1}).Equals(Box(Vector4{0, 0, 0, 1.000005f})));
    // Hashes follow Equals: equal values hash alike, the arithmetic shift keeps the sign.
    Vector3 negative = {0, 0, -1};
    EXPECT_EQ(negative.GetHashCode(), FloatHash(0) ^ HashShl(FloatHash(0), 2) ^ (FloatHash(-1.0f) >> 2));
    // A right shift that brought in zeros would clear the sign bit of the z part, and the hash
    // would no longer be negative.
    EXPECT_LT(negative.GetHashCode(), 0);
}

TEST_F(ValueTypeTest, AnglesInterpolationAndProjection)
{
    // Opposite vectors have a cross product of zero, which gives no direction of turn; the answer
    // is then +180, not 0 or -180.
    EXPECT_FLOAT_EQ(Vector2::SignedAngle({1, 0}, {-1, 0}), 180.0f);
    EXPECT_FLOAT_EQ(Vector2::SignedAngle({1, 0}, {0, -1}), -90.0f);
    Vector2 a2 = {1, 2}, b2 = {3, 6};
    // Lerp clamps t, so 2 acts as 1 and the result is the end point.
    EXPECT_TRUE(Vector2::Lerp(a2, b2, 2.0f).EqualsValue(b2));
    Vector3 a = {1, 2, 3}, b = {2, 4, 6};
    // Without the clamp the result goes past b: (1, 2, 3) plus twice the difference is (3, 6, 9),
    // the same as 2b - a.
    EXPECT_TRUE(Vector3::LerpUnclamped(a, b, 2.0f).EqualsValue(b * 2.0f - a));
    // A step exactly as long as the distance must land on the target, while a negative step, as in
    // the next check, moves away from it.
    EXPECT_TRUE(Vector3::MoveTowards(a, b, Vector3::Distance(a, b)).EqualsValue(b));
    Vector3 away = Vector3::MoveTowards({0, 0, 0}, {1, 0, 0}, -1.0f);
    EXPECT_TRUE(away.EqualsValue({-1, 0, 0}));
    // Projection divides by the squared length of the second vector. That is 0 here, so the result
    // has to be the zero vector and not NaN.
    EXPECT_TRUE(Vector3::Project({1, 2, 3}, {0, 0, 0}).EqualsValue(Vector3::zeroVector));
    ExpectVectorNear(Vector3::ProjectOnPlane({1, 2, 3}, {0, 1, 0}), {1, 0, 3});
    ExpectVectorNear(Vector3::Cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1});
    // Halfway between two perpendicular unit vectors is 45 degrees, and the sine and cosine of
    // that are both about 0.7071, so the length stays 1.
    ExpectVectorNear(Vector3::Slerp({1, 0, 0}, {0, 1, 0}, 0.5f), {0.70710678f, 0.70710678f, 0});
    EXPECT_TRUE(Vector4::Lerp({1, 2, 3, 4}, {5, 6, 7, 8}, -1.0f).EqualsValue({1, 2, 3, 4}));
    // The three-component vector has no room for w, so the 4 is lost and comes back as 0.
    EXPECT_TRUE(Vector4::op_ImplicitFromVector3(Vector4::op_ImplicitToVector3({1, 2, 3, 4})).EqualsValue({1, 2, 3, 0}));
}

// The integer vector's statics are reachable as the float vectors' are, in
// their declared order.
TEST_F(ValueTypeTest, IntegerVectorStaticsHoldTheirDirections)
{
    XentraClass* klass = XentraClassBinding<Vector2Int>::klass;
    ASSERT_NE(klass, nullptr);
    std::vector<Vector2Int> statics;
    // The statics are collected from the field list and not by name, so the expected order is the
    // order of that list. Fields without a static address are passed over, because reading them
    // would follow a null pointer.
    for (const XentraField* field : klass->GetFields())
        if (field->IsStatic() && field->GetStaticAddress())
            statics.push_back(*static_cast<const Vector2Int*>(field->GetStaticAddress()));
    const Vector2Int expected[] = {{0, 0}, {1, 1}, {0, 1}, {0, -1}, {-1, 0}, {1, 0}};
    // Checked before the loop, because a shorter list would be read past its end.
    ASSERT_EQ(statics.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(statics[i].x, expected[i].x) << i;
        EXPECT_EQ(statics[i].y, expected[i].y) << i;
    }
}

TEST_F(ValueTypeTest, IndexersRaiseOutsideTheirComponents)
{
    Vector3 v = {1, 2, 3};
    // Index 3 is one past the last component, and -1 below is one before the first, so both ends
    // of the range are covered.
    EXPECT_EQ(Raise([&] { v.get_Item(3); }).klass, "System.IndexOutOfRangeException");
    EXPECT_EQ(Raise([&] { v.set_Item(-1, 5.0f); }).klass, "System.IndexOutOfRangeException");
    // The refused write must leave the vector as it was.
    EXPECT_TRUE(v.EqualsValue({1, 2, 3}));
    Vector2 v2 = {1, 2};
    EXPECT_EQ(Raise([&] { v2.get_Item(2); }).klass, "System.IndexOutOfRangeException");
    Vector4 v4 = {1, 2, 3, 4};
    EXPECT_EQ(v4.get_Item(3), 4.0f);
    EXPECT_EQ(Raise([&] { v4.get_Item(4); }).klass, "System.IndexOutOfRangeException");
    Matrix4x4 m = Matrix4x4::identityMatrix;
    EXPECT_EQ(Raise([&] { m.GetColumn(4); }).klass, "System.IndexOutOfRangeException");
    EXPECT_EQ(Raise([&] { m.GetColumn(-1); }).klass, "System.IndexOutOfRangeException");
}

TEST_F(ValueTypeTest, QuaternionComparisonsAndRotations)
{
    Quaternion q = Quaternion::Euler(10, 20, 30);
    Quaternion minusQ = {-q.x, -q.y, -q.z, -q.w};
    // Both describe the same rotation, yet == tells them apart; their dot product is -1.
    EXPECT_FALSE(q == minusQ);
    EXPECT_TRUE(Quaternion::op_Equality({0, 0, 0, 1}, {0, 0, 0, 0.9999995f}));
    // Slerp of q and -q takes the short way: q itself.
    Quaternion s = Quaternion::Slerp(q, minusQ, 0.5f);
    EXPECT_NEAR(s.x, q.x, 1e-6f);
    EXPECT_NEAR(s.w, q.w, 1e-6f);
    // A zero axis gives no direction to turn about, so the result is the identity and not a
    // quaternion of NaNs.
    Quaternion identity = Quaternion::AngleAxis(90, {0, 0, 0});
    EXPECT_TRUE(identity.EqualsValue(Quaternion::identityQuaternion));
    ExpectVectorNear(Quaternion::Euler(0, 90, 0) * Vector3{0, 0, 1}, {1, 0, 0});
    ExpectVectorNear(Quaternion::Euler(10, 20, 30).get_eulerAngles(), {10, 20, 30}, 1e-3f);
    // An angle just below zero is left alone, so a small rounding error does not jump to nearly
    // 360. An angle of -1 gains a full turn and becomes 359, and 360 wraps to 0.
    Vector3 e = Quaternion::Internal_MakePositive({-0.001f, -1.0f, 360.0f});
    EXPECT_EQ(e.x, -0.001f);
    EXPECT_EQ(e.y, 359.0f);
    EXPECT_EQ(e.z, 0.0f);
    // The angle between the two is 0, so the step cannot be divided by it; the rotation must come
    // back unchanged.
    EXPECT_TRUE(Quaternion::RotateTowards(q, q, 5.0f).EqualsValue(q));
    Quaternion target = Quaternion::Euler(0, 90, 0);
    // The target is 90 degrees away and the step allows 180, so the rotation stops at the target
    // and does not overshoot.
    EXPECT_TRUE(Quaternion::RotateTowards(Quaternion::identityQuaternion, target, 180.0f) == target);
    EXPECT_NEAR(Quaternion::Angle(Quaternion::identityQuaternion, target), 90.0f, 1e-3f);
    Quaternion inverse = Quaternion::Inverse(q);
    // For a quaternion of unit length the inverse is the conjugate: x, y and z change sign and w
    // stays.
    EXPECT_TRUE(inverse.EqualsValue({-q.x, -q.y, -q.z, q.w}));
    ExpectVectorNear(Quaternion::LookRotationForward({1, 0, 0}) * Vector3{0, 0, 1}, {1, 0, 0});
}

TEST_F(ValueTypeTest, MatrixProductsInverseAndTrs)
{
    // A scale of 0 on y makes the determinant 0. The inverse is then a matrix of zeros, with no
    // error raised.
    Matrix4x4 singular = Matrix4x4::Scale({1, 0, 1});
    Matrix4x4 inv = Matrix4x4::Inverse(singular);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ((&inv.m00)[i], 0.0f);
    Matrix4x4 trs = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(0, 90, 0), {2, 2, 2});
    // Scale comes first, then rotation, then translation: (0, 0, 1) doubles to (0, 0, 2), turns to
    // (2, 0, 0) and moves to (3, 2, 3). The vector form below leaves the translation out and stops
    // at (2, 0, 0).
    ExpectVectorNear(trs.MultiplyPoint3x4({0, 0, 1}), {3, 2, 3});
    ExpectVectorNear(trs.MultiplyVector({0, 0, 1}), {2, 0, 0});
    Matrix4x4 back = trs * trs.get_inverse();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(back.At(r, c), r == c ? 1.0f : 0.0f, 1e-5f);
    Matrix4x4 t = Matrix4x4::Translate({1, 2, 3});
    t.m30 = 5.0f; // the bottom row plays no part in a 3x4 product
    ExpectVectorNear(t.MultiplyPoint3x4({1, 1, 1}), {2, 3, 4});
    Matrix4x4 columns;
    // The four arguments are columns, and in a field name the row comes first: m01 is the top of
    // the second column, 5, and m32 the bottom of the third, 12.
    columns.Ctor({1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16});
    EXPECT_EQ(columns.m01, 5.0f);
    EXPECT_EQ(columns.m32, 12.0f);
    EXPECT_TRUE(columns.GetColumn(2).EqualsValue({9, 10, 11, 12}));
    EXPECT_TRUE(columns.Equals(Box(columns)));
    EXPECT_FALSE(columns.Equals(Box(Matrix4x4::identityMatrix)));
}

TEST_F(ValueTypeTest, ColoursConvertByTruncation)
{
    // Channels are clamped to 0 and 1 before scaling, so 1.2 gives 255 and -0.5 gives 0. Then 0.5
    // times 255 is 127.5, which is cut to 127; rounding would give 128.
    Color32 c = Color32::op_ImplicitFromColor({1.2f, -0.5f, 0.5f, 1.0f});
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.b, 127);
    EXPECT_EQ(c.a, 255);
    EXPECT_EQ(Color32::op_ImplicitFromColor({0.999f, 0, 0, 0}).r, 254);
    Color32 mid = Color32::Lerp({0, 0, 0, 0}, {255, 255, 255, 255}, 0.5f);
    EXPECT_EQ(mid.r, 127);
    EXPECT_EQ(mid.a, 127);
    // Clamp01 keeps a t that is not a number; the channels then read 0.
    Color32 undefinedT = Color32::Lerp({10, 20, 30, 40}, {255, 255, 255, 255}, std::nanf(""));
    EXPECT_EQ(undefinedT.r, 0);
    EXPECT_EQ(undefinedT.a, 0);
    Color yellow = Color::get_yellow();
    // This yellow is not pure red plus green: its green is 235/255 and its blue 4/255.
    EXPECT_EQ(yellow.g, 0.92156863f);
    EXPECT_EQ(yellow.b, 0.015686275f);
    Color a = {0, 0, 0, 0}, b = {1, 1, 1, 1};
    EXPECT_TRUE(Color::op_Equality(Color::Lerp(a, b, 2.0f), b));
    EXPECT_TRUE(Color::op_Equality(Color::Lerp(a, b, -1.0f), a));
    EXPECT_EQ(Color32::op_ImplicitToColor({255, 0, 51, 255}).b, 0.2f);
}

TEST_F(ValueTypeTest, PlanesRaysAndRects)
{
    Plane ground;
    ground.Ctor({0, 2, 0}, {0, 1, 0});
    float enter = -1.0f;
    Ray onPlane;
    // The ray starts on the plane itself. The distance is written as 0, but a distance of 0 does
    // not count as a hit.
    onPlane.Ctor({3, 1, 0}, {0, -1, 0});
    EXPECT_FALSE(ground.Raycast(onPlane, &enter));
    EXPECT_EQ(enter, 0.0f);
    Ray down;
    down.Ctor({0, 5, 0}, {0, -3, 0});
    EXPECT_TRUE(ground.Raycast(down, &enter));
    // The ray's direction is normalised, so the result is the real distance from height 5 to
    // height 1, which is 4, and not 4/3 from the length of 3 passed in.
    EXPECT_FLOAT_EQ(enter, 4.0f);
    Ray up;
    up.Ctor({0, 5, 0}, {0, 1, 0});
    EXPECT_FALSE(ground.Raycast(up, &enter));
    // The plane lies behind this ray. The call reports no hit but still writes the negative
    // distance.
    EXPECT_LT(enter, 0.0f);
    Plane degenerate;
    // With a zero normal each direction looks parallel to the plane, so there can be no hit.
    degenerate.Ctor({0, 0, 0}, {1, 1, 1});
    EXPECT_FALSE(degenerate.Raycast(down, &enter));

    Rect r = {0, 0, 10, 5};
    // The lower edges belong to the rectangle and the upper ones do not, so rectangles that merely
    // share an edge, as below, do not overlap.
    EXPECT_FALSE(r.Contains({10, 0}));
    EXPECT_TRUE(r.Contains({0, 0}));
    EXPECT_FALSE(r.Overlaps({10, 0, 5, 5}));
    EXPECT_TRUE(r.Overlaps({9, 4, 5, 5}));
    // With x 10 and width -10 the edges are swapped: the minimum is 10 and the maximum 0. The
    // overlap is found only when the call is allowed to put them in order.
    Rect inverted = {10, 0, -10, 5};
    EXPECT_FALSE(inverted.OverlapsInverse({2, 1, 1, 1}, false));
    EXPECT_TRUE(inverted.OverlapsInverse({2, 1, 1, 1}, true));
    // Moving the minimum keeps the maximum at 10, so the width becomes 10 - 12 = -2 and the centre
    // 12 - 1 = 11.
    r.set_xMin(12);
    EXPECT_EQ(r.width, -2.0f);
    EXPECT_EQ(r.get_center().x, 11.0f);
}

TEST_F(ValueTypeTest, BoundsArithmeticAndEngineQueries)
{
    Bounds box;
    // The arguments are the centre and the full size. Half the size is (1, 2, 3), so the box runs
    // from (0, -1, -2) to (2, 3, 4).
    box.Ctor({1, 1, 1}, {2, 4, 6});
    EXPECT_TRUE(box.get_size().EqualsValue({2, 4, 6}));
    EXPECT_TRUE(box.get_min().EqualsValue({0, -1, -2}));
    EXPECT_TRUE(box.get_max().EqualsValue({2, 3, 4}));
    Bounds same = box;
    same.Encapsulate({1, 1, 1});
    EXPECT_TRUE(Bounds::op_Equality(same, box));
    same.Encapsulate({5, 1, 1});
    EXPECT_EQ(same.get_max().x, 5.0f);
    EXPECT_TRUE(box.Contains({1, 2, 3}));
    EXPECT_FALSE(box.Contains({3, 0, 0}));
    // The nearest face is at x = 2, two units from the point, and the result is the square, 4.
    EXPECT_FLOAT_EQ(box.SqrDistance({4, 1, 1}), 4.0f);
    ExpectVectorNear(box.ClosestPoint({5, 1, 1}), {2, 1, 1});
    Ray ray;
    ray.Ctor({-5, 1, 1}, {1, 0, 0});
    float distance = 0.0f;
    EXPECT_TRUE(box.IntersectRayDistance(ray, &distance));
    EXPECT_FLOAT_EQ(distance, 5.0f);
}

TEST_F(ValueTypeTest, MembersRunThroughTheRuntime)
{
    XentraClass* vector3 = XentraClassBinding<Vector3>::klass;
    ASSERT_NE(vector3, nullptr);
    const XentraMethod* cross = vector3->FindMethod("Cross", 2);
    ASSERT_NE(cross, nullptr);
    Vector3 a = {1, 0, 0}, b = {0, 1, 0};
    // Value arguments are passed as pointers to the values, and a static method takes a null
    // target.
    void* args[] = {&a, &b};
    XentraException* error = nullptr;
    XentraObject* boxed = xentra_runtime_invoke(cross, nullptr, args, &error);
    ASSERT_EQ(error, nullptr);
    EXPECT_TRUE(static_cast<Vector3*>(xentra_object_unbox(boxed))->EqualsValue({0, 0, 1}));

    // An instance member on a value: the indexer raising through its invoker.
    const XentraMethod* item = vector3->FindMethod("get_Item", 1);
    ASSERT_NE(item, nullptr);
    int32_t index = 7;
    void* itemArgs[] = {&index};
    // The target is a pointer to the value itself, not a box. The exception comes back through the
    // last argument instead of being thrown into this test.
    xentra_runtime_invoke(item, &a, itemArgs, &error);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(ExceptionClassName(error), "System.IndexOutOfRangeException");

    const XentraMethod* text = vector3->FindMethod("ToString", 0);
    ASSERT_NE(text, nullptr);
    Vector3 v = {1.25f, -2, 3};
    XentraObject* s = xentra_runtime_invoke(text, &v, nullptr, &error);
    // Each component is printed with one decimal, and 1.25, which lies exactly halfway, goes up to
    // 1.3.
    EXPECT_EQ(std::string(xentra_string_to_utf8(static_cast<XentraString*>(s)).c_str()), "(1.3, -2.0, 3.0)");
}

TEST_F(ValueTypeTest, PropertyNamesFromTheSameTextAreEqualAndHashToTheirId)
{
    PropertyName a = {}, b = {}, other = {};
    a.CtorFromString(xentra_string_new("_Color"));
    b.CtorFromString(xentra_string_new("_Color"));
    other.CtorFromString(xentra_string_new("_MainTex"));
    EXPECT_NE(a.id, 0);
    EXPECT_TRUE(PropertyName::op_Equality(a, b));
    EXPECT_FALSE(PropertyName::op_Inequality(a, b));
    EXPECT_TRUE(PropertyName::op_Inequality(a, other));
    EXPECT_EQ(a.GetHashCode(), a.id);
    EXPECT_EQ(PropertyName::op_ImplicitFromString(xentra_string_new("_Color")).id, a.id);
    // A null text gives id 0, which is why the id of a real name is checked to be different from 0
    // above.
    EXPECT_EQ(PropertyNameUtils::PropertyNameFromString(nullptr).id, 0);

    PropertyName fromId = PropertyName::op_ImplicitFromInt(a.id);
    EXPECT_TRUE(fromId.Equals(Box(a)));
    EXPECT_FALSE(fromId.Equals(Box(other)));
    // Only a boxed PropertyName is equal, not another boxed value.
    EXPECT_FALSE(fromId.Equals(Box(LayerMask{a.id})));
    EXPECT_FALSE(fromId.Equals(nullptr));

    PropertyName seven = {};
    seven.CtorFromId(7);
    EXPECT_EQ(seven.id, 7);
    // No text is known for this id, so the number itself is printed.
    EXPECT_EQ(std::string(xentra_string_to_utf8(seven.ToString()).c_str()), "Unknown:7");
}

TEST_F(ValueTypeTest, AttributeDataKeepsTheNativeClassNameAndTheFieldRange)
{
    XentraImage* image = XentraClassBinding<Vector3>::klass->GetImage();
    XentraClass* native = image->GetClass("VelmoEngine", "NativeClassNameAttribute");
    XentraClass* range = image->GetClass("VelmoEngine", "ValueRangeAttribute");
    ASSERT_NE(native, nullptr);
    ASSERT_NE(range, nullptr);
    // Creating the object and running its constructor are separate steps here, so the constructor
    // is looked up and invoked below before the fields are read.
    auto* name = static_cast<NativeClassNameAttribute*>(xentra_object_new(native));
    XentraString* text = xentra_string_new("UI::Canvas");
    // A string is a reference, so it goes into the array as it is, while the two floats further
    // down are passed by address.
    void* nameArgs[] = {text};
    XentraException* error = nullptr;
    xentra_runtime_invoke(native->FindMethod(".ctor", 1), name, nameArgs, &error);
    ASSERT_EQ(error, nullptr);
    EXPECT_EQ(std::string(xentra_string_to_utf8(name->get_QualifiedNativeName()).c_str()), "UI::Canvas");
    auto* limits = static_cast<ValueRangeAttribute*>(xentra_object_new(range));
    float low = -1, high = 2.5f;
    void* rangeArgs[] = {&low, &high};
    xentra_runtime_invoke(range->FindMethod(".ctor", 2), limits, rangeArgs, &error);
    ASSERT_EQ(error, nullptr);
    EXPECT_EQ(limits->min, -1.0f);
    EXPECT_EQ(limits->max, 2.5f);
}
} // namespace

}  // namespace value_type_tests
