/*
 * Checks the helpers that search, split, cut and loop animation curves, and those that recompute
 * slopes. Expected values come from one small three-key curve, either worked out by hand or read
 * from the curve's own uncached evaluation. Cases with bad input also check that the destination
 * curve is left as it was.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/AnimationCurveUtility.h"
#include "tests/Math/CurveTestSupport.h"

namespace
{
// The values rise by 2 over the first segment and fall by 1 over the second, so a slope taken from
// the wrong side shows up at once.
AnimationCurve ThreeKeys()
{
    AnimationCurve c;
    c.AddKey(Key(0, 0, 1, 1));
    c.AddKey(Key(1, 2, 0.5f, 0.5f));
    c.AddKey(Key(2, 1, -1, -1));
    return c;
}
}

TEST(AnimationCurveUtility, SegmentAndClosestKey)
{
    AnimationCurve c = ThreeKeys();
    struct Case { float t; int segment; int closest; };
    // A key's time belongs to the segment on its left, so 1.0 gives segment 0. The first and last
    // key times, and all beyond them, give -1. A tie goes to the earlier key: 0.5 is as near to
    // key 0 as to key 1 and answers 0.
    const Case cases[] = {
        {-1.0f, -1, 0}, {0.0f, -1, 0}, {0.25f, 0, 0}, {0.5f, 0, 0}, {0.75f, 0, 1}, {1.0f, 0, 1},
        {1.5f, 1, 1}, {2.0f, -1, 2}, {3.0f, -1, 2},
    };
    for (const Case& k : cases)
    {
        EXPECT_EQ(k.segment, FindSegmentIndex(c, k.t)) << k.t;
        EXPECT_EQ(k.closest, FindClosestKeyIndex(c, k.t)) << k.t;
    }
    EXPECT_EQ(-1, FindClosestKeyIndex(AnimationCurve(), 0.0f));
}

TEST(AnimationCurveUtility, SplitKeyLiesOnTheSegment)
{
    AnimationCurve c = ThreeKeys();
    for (float x : {0.1f, 0.5f, 0.9f})
    {
        Keyframe k = SplitKeyAt(c.GetKey(0), c.GetKey(1), x);
        EXPECT_EQ(x, k.time);
        EXPECT_NEAR(c.EvaluateUncached(x), k.value, 1e-5f);
        const float h = 1e-3f;
        // Compares the slope with a central difference. The tolerance is wide because subtracting
        // two close floats and dividing by 0.002 magnifies the rounding error.
        EXPECT_NEAR((c.EvaluateUncached(x + h) - c.EvaluateUncached(x - h)) / (2 * h), k.outSlope, 1e-2f);
    }
    // Splitting a stepped segment must give a key with the held value and infinite slopes on both
    // sides, so that both halves still step.
    Keyframe stepped = SplitKeyAt(Key(0, 3, 0, kInf), Key(1, 5), 0.5f);
    EXPECT_EQ(3.0f, stepped.value);
    EXPECT_EQ(kInf, stepped.inSlope);
    EXPECT_EQ(kInf, stepped.outSlope);

    Keyframe flat = SplitKeyAt(Key(0, 3), Key(1, 3), 0.5f);
    EXPECT_EQ(3.0f, flat.value);
    EXPECT_EQ(0.5f, flat.time);
}

TEST(AnimationCurveUtility, ExtractSubCurve)
{
    AnimationCurve source = ThreeKeys();
    AnimationCurve d;
    // Neither end falls on a key, so a key is created at 0.5 and at 1.5 and the one at 1 is kept.
    // Times are moved to start at zero: 0.5, 1 and 1.5 become 0, 0.5 and 1.
    ASSERT_TRUE(ExtractSubCurve(source, d, 0.5f, 1.5f));
    ASSERT_EQ(3, d.GetKeyCount());
    const float times[] = {0.0f, 0.5f, 1.0f};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(times[i], d.GetKey(i).time);
        EXPECT_NEAR(source.EvaluateUncached(0.5f + times[i]), d.GetKey(i).value, 1e-5f);
    }

    AnimationCurve untouched;
    untouched.AddKey(Key(5, 5));
    // The span of 0.0005 is too short to extract. This call and the next three must return false
    // before they write to the destination.
    EXPECT_FALSE(ExtractSubCurve(source, untouched, 1.0f, 1.0005f));
    EXPECT_FALSE(ExtractSubCurve(source, untouched, 3.0f, 4.0f));  // both clamp to 2
    EXPECT_FALSE(ExtractSubCurve(AnimationCurve(), untouched, 0.0f, 1.0f));
    EXPECT_FALSE(ExtractSubCurve(source, untouched, std::nanf(""), 1.0f));
    ASSERT_EQ(1, untouched.GetKeyCount());
    EXPECT_EQ(5.0f, untouched.GetKey(0).time);

    // The shift uses the start that was asked for, not the limited one: the key at 0 ends up at 0
    // - (-1) = 1.
    ASSERT_TRUE(ExtractSubCurve(source, d, -1.0f, 1.0f));
    EXPECT_EQ(1.0f, d.GetKey(0).time);
    EXPECT_EQ(0.0f, d.GetKey(0).value);
}

TEST(AnimationCurveUtility, LoopKeysAndSlopes)
{
    AnimationCurve c = ThreeKeys();
    // Appends a copy of the first key's value at time 3, then recomputes the slopes at both ends
    // so that they meet smoothly.
    AddLoopKey(c, 3.0f);
    ASSERT_EQ(4, c.GetKeyCount());
    EXPECT_EQ(0.0f, c.GetKey(3).value);
    // Key 0's neighbours in the loop are key 2 (value 1, time 2) and key 1.
    // dt1 = 0 - 2 = -2: s1 = (0 - 1) / -2 = 0.5; s2 = (2 - 0) / 1 = 2.
    EXPECT_FLOAT_EQ(0.5f * 0.5f + 0.5f * 2.0f, c.GetKey(0).outSlope);

    // A second loop key at the same time adds nothing but recomputes the ends.
    c.GetKey(3).inSlope = 42.0f;
    AddLoopKey(c, 3.0f);
    EXPECT_EQ(4, c.GetKeyCount());
    EXPECT_NE(42.0f, c.GetKey(3).inSlope);

    AnimationCurve b = ThreeKeys();
    // The last argument shifts the weight between the two differences. At 1 the slope is (2 - 0) /
    // (1 - 0) = 2, at -1 it is (1 - 2) / (2 - 1) = -1.
    RecalculateSplineSlopeLoop(b, 1, 1.0f);
    EXPECT_FLOAT_EQ(2.0f, b.GetKey(1).inSlope);  // incoming difference only
    RecalculateSplineSlopeLoop(b, 1, -1.0f);
    EXPECT_FLOAT_EQ(-1.0f, b.GetKey(1).outSlope);  // outgoing difference only

    AnimationCurve lin = ThreeKeys();
    SetLinearSlopes(lin);
    EXPECT_FLOAT_EQ(2.0f, lin.GetKey(0).outSlope);
    EXPECT_FLOAT_EQ(2.0f, lin.GetKey(1).inSlope);
    EXPECT_FLOAT_EQ(-1.0f, lin.GetKey(1).outSlope);
    // Halfway down the second segment a straight line gives 2 - 0.5 = 1.5.
    EXPECT_FLOAT_EQ(1.5f, lin.Evaluate(1.5f));
}

TEST(AnimationCurveUtility, QuaternionContinuityAndAssign)
{
    AnimationCurveQuaternion q;
    KeyframeTpl<Quaternionf> keys[3] = {
        KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1)),
        KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0, 0.7071068f, 0, 0.7071068f)),
        KeyframeTpl<Quaternionf>(2.0f, Quaternionf(0, 0, 0, -1)),
    };
    // This is key 1's value with the sign reversed, which stands for the same rotation. The dot
    // product with key 1 is negative, so the continuity step has to flip it; otherwise
    // interpolation would pass through zero.
    keys[2].value = Quaternionf(0, -0.7071068f, 0, -0.7071068f);
    AssignKeys(q, keys, keys + 3);
    EnsureLastKeyContinuity(q);
    EXPECT_EQ(Quaternionf(0, 0.7071068f, 0, 0.7071068f), q.GetKey(2).value);

    KeyframeTpl<Vector3f> vkeys[2] = {KeyframeTpl<Vector3f>(0.0f, Vector3f(1, 2, 3)), KeyframeTpl<Vector3f>(1.0f, Vector3f(kInf, 0, 0))};
    AnimationCurveVector3 v;
    AssignKeys(v, vkeys, vkeys + 2);
    // The second key has an infinite component in its value and is dropped.
    EXPECT_EQ(1, v.GetKeyCount());
}
