/*
 * Checks that animation curves give the right values inside and outside their key range, whichever
 * evaluation path is taken. Curves are built from short key lists and then sampled through the
 * cached, clamped and uncached calls, which must agree where their meaning overlaps. Several tests
 * pass their own cache, or change keys after sampling, to show when a remembered segment may
 * answer and when it must be given up. The rest covers wrap-mode codes, key editing and stepped
 * segments.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/AnimationCurve.h"
#include "tests/Math/CurveTestSupport.h"

namespace
{
// Adds keys one by one, so they may be listed in any time order, and a key at a time already taken
// is refused. The default wrap mode 1 clamps at both ends.
AnimationCurve MakeCurve(std::initializer_list<Keyframe> keys, int pre = 1, int post = 1)
{
    AnimationCurve c;
    for (const Keyframe& k : keys)
        c.AddKey(k);
    c.SetPreInfinity(pre);
    c.SetPostInfinity(post);
    return c;
}
}

TEST(AnimationCurve, DefaultsAndEmptyCurve)
{
    AnimationCurve c;
    EXPECT_EQ(2, c.GetPreInfinityInternal());
    EXPECT_EQ(2, c.GetPostInfinityInternal());
    EXPECT_EQ(4, c.GetRotationOrder());
    EXPECT_EQ(0.0f, c.Evaluate(3.0f));
    EXPECT_EQ(0.0f, c.EvaluateClamp(3.0f));
    float a, b;
    c.GetRange(a, b);
    // An empty curve answers an inverted range, with the start above the end, so callers can
    // recognise it by comparing the two.
    EXPECT_EQ(kInf, a);
    EXPECT_EQ(-kInf, b);

    AnimationCurveQuaternion q;
    // Without keys the result is the all-zero quaternion, which is not the identity rotation and
    // cannot be normalised.
    Quaternionf zero = q.EvaluateClamp(1.0f);
    EXPECT_EQ(Quaternionf(0, 0, 0, 0), zero);
}

TEST(AnimationCurve, SingleKeyAnswersEverywhere)
{
    for (int mode : {0, 1, 2, 4})
    {
        // The slopes of 3 must have no effect: one key gives a range of zero length, so there is
        // nothing to extrapolate or wrap.
        AnimationCurve c = MakeCurve({Key(1.0f, 7.0f, 3.0f, 3.0f)}, mode, mode);
        for (float t : {-100.0f, 1.0f, 5.0f})
        {
            EXPECT_EQ(7.0f, c.Evaluate(t));
            EXPECT_EQ(7.0f, c.EvaluateClamp(t));
            EXPECT_EQ(7.0f, c.EvaluateUncached(t));
        }
    }
}

TEST(AnimationCurve, LinearSegmentAndStep)
{
    AnimationCurve c = MakeCurve({Key(0, 0, 1, 1), Key(1, 1, 1, 1)});
    EXPECT_FLOAT_EQ(0.5f, c.Evaluate(0.5f));
    EXPECT_FLOAT_EQ(0.5f, c.EvaluateUncached(0.5f));

    // An infinite outgoing slope holds the left value up to the next key, but not at it: 0.999
    // still gives 0, and 1.0 gives 1.
    AnimationCurve stepped = MakeCurve({Key(0, 0, 1, kInf), Key(1, 1, 1, 1)}, 1, 1);
    EXPECT_EQ(0.0f, stepped.Evaluate(0.5f));
    EXPECT_EQ(0.0f, stepped.Evaluate(0.999f));
    EXPECT_EQ(0.0f, stepped.EvaluateUncached(0.999f));
    EXPECT_EQ(1.0f, stepped.Evaluate(1.0f));
}

TEST(AnimationCurve, CachedAndUncachedAgreeInsideTheRange)
{
    AnimationCurve c = MakeCurve({Key(0, 1, 0, 2), Key(0.5f, 3, -1, -1), Key(2, -2, 0.5f, 0.5f), Key(3, 0, 0, 0)});
    // Steps of 0.125 are exact in binary, so the samples hit the keys at 0, 0.5, 2 and 3
    // precisely.
    for (float t = 0.0f; t <= 3.0f; t += 0.125f)
    {
        EXPECT_NEAR(c.EvaluateUncached(t), c.Evaluate(t), 1e-5f) << t;
        EXPECT_NEAR(c.EvaluateUncached(t), c.EvaluateClamp(t), 1e-5f) << t;
    }
    // Going backwards reuses the neighbour search.
    for (float t = 3.0f; t >= 0.0f; t -= 0.3f)
        EXPECT_NEAR(c.EvaluateUncached(t), c.Evaluate(t), 1e-5f) << t;
}

TEST(AnimationCurve, WrapModes)
{
    // Post repeat on keys at 0 and 2.
    AnimationCurve repeat = MakeCurve({Key(0, 0, 1, 1), Key(2, 2, 1, 1)}, 2, 2);
    // Under repeat the last key's time already belongs to the next round, so 2.0 gives the first
    // value, 0, and not 2. Likewise -0.5 wraps to 2 - 0.5 = 1.5.
    EXPECT_FLOAT_EQ(0.0f, repeat.Evaluate(2.0f));
    EXPECT_FLOAT_EQ(1.0f, repeat.Evaluate(3.0f));
    EXPECT_FLOAT_EQ(1.5f, repeat.Evaluate(-0.5f));

    // Ping-pong time mapping.
    AnimationCurve pingPong = MakeCurve({Key(0, 0, 1, 1), Key(2, 2, 1, 1)}, 4, 4);
    // A full there-and-back cycle takes 4 units: 3 maps to 4 - 3 = 1, 5 to 5 - 4 = 1, and -1 is
    // mirrored to 1.
    EXPECT_FLOAT_EQ(1.0f, pingPong.WrapTime(3.0f));
    EXPECT_FLOAT_EQ(1.0f, pingPong.WrapTime(5.0f));
    EXPECT_FLOAT_EQ(1.0f, pingPong.WrapTime(-1.0f));
    EXPECT_FLOAT_EQ(1.0f, pingPong.Evaluate(3.0f));
    EXPECT_FLOAT_EQ(0.5f, pingPong.Evaluate(-0.5f));

    // Pre clamp caches a constant segment reaching 1000 units back.
    AnimationCurve clamp = MakeCurve({Key(0, 4, 1, 1), Key(2, 6, 1, 1)}, 1, 1);
    AnimationCurve::Cache cache;
    EXPECT_EQ(4.0f, clamp.Evaluate(-5.0f, &cache));
    // The cached stretch starts 1000 units before the time asked for, -5 - 1000 = -1005, and ends
    // at the first key. The later query at -500 lies inside it.
    EXPECT_EQ(-1005.0f, cache.time);
    EXPECT_EQ(0.0f, cache.timeEnd);
    // coeff[3] is the constant term of the cubic, so it alone decides the answer of a flat
    // segment.
    cache.coeff[3] = 99.0f;  // a hit must answer from the cache
    EXPECT_EQ(99.0f, clamp.Evaluate(-500.0f, &cache));
    EXPECT_EQ(6.0f, clamp.Evaluate(10.0f));
}

TEST(AnimationCurve, WrappingKeysThatShareOneTime)
{
    // Stored keys may share one time (assignment keeps them): the wrapped
    // time is that time, where the search lands on the first key.
    const Keyframe keys[] = {Key(1, 3, 0, 0), Key(1, 5, 0, 0)};
    for (int mode : {0, 2, 4})
    {
        AnimationCurve c;
        // AddKey would refuse the second key at time 1, so the pair has to come in through Assign.
        c.Assign(keys, keys + 2);
        c.SetPreInfinity(mode);
        c.SetPostInfinity(mode);
        for (float t : {-2.0f, 7.0f})
        {
            EXPECT_EQ(1.0f, c.WrapTime(t)) << "mode " << mode << " time " << t;
            EXPECT_EQ(3.0f, c.Evaluate(t)) << "mode " << mode << " time " << t;
        }
    }
}

TEST(AnimationCurve, TinyIntervalAndPingPongAtLastKey)
{
    // The keys are 0.00001 apart, below the smallest interval the coefficients are computed with.
    AnimationCurve c = MakeCurve({Key(0, 0, 0, 0), Key(0.00001f, 1, 0, 0)}, 4, 4);
    AnimationCurve::Cache cache;
    int lhs = -1, rhs = -1;
    c.FindIndexForSampling(cache, 0.000005f, lhs, rhs);
    c.CalculateCacheData(cache, lhs, rhs, 0.0f);
    // With the 0.0001 minimum interval, b = 3·dy/dx² (not the real 1e-5 interval).
    EXPECT_FLOAT_EQ(3.0f / (0.0001f * 0.0001f), cache.coeff[1]);
    // The cubic cached above would give only about 0.03 here (3e8 · 1e-10), so the 1 shows that
    // the last key's time is answered with that key's own value.
    EXPECT_EQ(1.0f, c.Evaluate(0.00001f));
}

TEST(AnimationCurve, WrapModeConversions)
{
    struct Case { int publicValue; int internalCode; };
    // Public and internal codes are numbered differently, and unknown public values fall back to
    // internal 2, the clamping code. The way back is not an exact inverse: public 1 becomes
    // internal 2, which reads back as 8.
    const Case cases[] = {{0, 3}, {1, 2}, {2, 1}, {3, 2}, {4, 0}, {8, 2}, {-1, 2}, {77, 2}};
    for (const Case& c : cases)
    {
        AnimationCurve curve;
        curve.SetPreInfinity(c.publicValue);
        curve.SetPostInfinity(c.publicValue);
        EXPECT_EQ(c.internalCode, curve.GetPreInfinityInternal()) << c.publicValue;
        EXPECT_EQ(c.internalCode, curve.GetPostInfinityInternal()) << c.publicValue;
    }
    const int back[][2] = {{0, 4}, {1, 2}, {2, 8}, {3, 0}, {9, 8}};
    for (const auto& b : back)
    {
        AnimationCurve curve;
        curve.SetPreInfinityInternal(b[0]);
        EXPECT_EQ(b[1], curve.GetPreInfinity());
    }
}

TEST(AnimationCurve, EditingKeys)
{
    AnimationCurve c = MakeCurve({Key(1, 1), Key(0, 0), Key(2, 2)});
    ASSERT_EQ(3, c.GetKeyCount());
    EXPECT_EQ(0.0f, c.GetKey(0).time);
    // A key at an occupied time is refused with -1, and the stored key keeps its value of 1.
    EXPECT_EQ(-1, c.AddKey(Key(1, 5)));
    EXPECT_EQ(1.0f, c.GetKey(1).value);
    EXPECT_EQ(3, c.GetKeyCount());

    c.ScaleTime(2.0f);
    float a, b;
    c.GetRange(a, b);
    EXPECT_EQ(0.0f, a);
    EXPECT_EQ(4.0f, b);

    // The end index is exclusive: keys 0 and 1 go, and the key scaled from time 2 to 4 remains.
    // The next call shows that indices outside the list are limited to it.
    c.RemoveKeys(0, 2);
    ASSERT_EQ(1, c.GetKeyCount());
    EXPECT_EQ(4.0f, c.GetKey(0).time);
    c.RemoveKeys(-3, 99);
    EXPECT_EQ(0, c.GetKeyCount());

    // Assign drops a key whose value or time is not finite, but keeps infinite slopes because they
    // mark steps. Of these four keys, those at 0 and 3 remain.
    const Keyframe keys[] = {Key(0, 1), Key(1, std::nanf("")), Key(kInf, 2), Key(3, 4, kInf, kInf)};
    c.Assign(keys, keys + 4);
    ASSERT_EQ(2, c.GetKeyCount());
    EXPECT_EQ(3.0f, c.GetKey(1).time);
}

TEST(AnimationCurve, StrippingInvalidKeysDropsTheCachedSegment)
{
    // The segment cached over the invalid key must not answer once the key
    // is gone.
    AnimationCurve c = MakeCurve({Key(0, 0, 1, 1), Key(1, std::nanf(""), 1, 1), Key(2, 2, 1, 1)});
    EXPECT_TRUE(std::isnan(c.Evaluate(0.5f)));
    EXPECT_TRUE(std::isnan(c.EvaluateClamp(0.5f)));
    c.StripInvalidKeys();
    ASSERT_EQ(2, c.GetKeyCount());
    EXPECT_FLOAT_EQ(0.5f, c.Evaluate(0.5f));
    EXPECT_FLOAT_EQ(0.5f, c.EvaluateClamp(0.5f));
}

TEST(AnimationCurve, ForeignCacheIndexIsIgnored)
{
    AnimationCurve c = MakeCurve({Key(0, 0, 1, 1), Key(1, 1, 1, 1)});
    AnimationCurve::Cache cache;
    // The index is only a hint for the search. It can come from a curve with more keys, so it must
    // be checked against this curve's two keys before use.
    cache.index = 1000;
    EXPECT_FLOAT_EQ(0.25f, c.Evaluate(0.25f, &cache));
}

TEST(AnimationCurve, VectorAndQuaternionStepping)
{
    AnimationCurveVector3 v;
    KeyframeTpl<Vector3f> a(0.0f, Vector3f(0, 0, 0)), b(1.0f, Vector3f(1, 1, 1));
    // Vectors step per component: the infinite slope holds y at 0, while x and z still interpolate
    // to 0.5.
    a.outSlope = Vector3f(1, kInf, 1);
    b.inSlope = Vector3f(1, 1, 1);
    v.AddKey(a);
    v.AddKey(b);
    Vector3f r = v.EvaluateClamp(0.5f);
    EXPECT_FLOAT_EQ(0.5f, r.x);
    EXPECT_EQ(0.0f, r.y);
    EXPECT_FLOAT_EQ(0.5f, r.z);

    AnimationCurveQuaternion q;
    KeyframeTpl<Quaternionf> qa(0.0f, Quaternionf(0, 0, 0, 1)), qb(1.0f, Quaternionf(1, 0, 0, 0));
    qa.outSlope = Quaternionf(1, 0, 0, -1);
    // For quaternions one infinite component, here in the right key's incoming slope, makes the
    // whole value step. Holding a single component would mix two rotations.
    qb.inSlope = Quaternionf(1, kInf, 0, -1);
    q.AddKey(qa);
    q.AddKey(qb);
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), q.EvaluateClamp(0.5f));
}
