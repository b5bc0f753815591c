// Counting births: rate over time with its carry, rate over distance, and
// the burst windows with their repeats and count draws.

#include <cmath>
#include <set>

#include "tests/ParticleSystem/ParticleTestSupport.h"

namespace
{
EmissionModule& Emission(ParticleSystem& s)
{
    EmissionModule& e = s.GetModules().emission;
    e.rateOverTime.Reset(kCurveFixedValue, 0.0f);
    return e;
}
} // namespace

TEST_F(ParticleTest, RateOverTimeCarriesFractions)
{
    EmissionModule& e = MakeSystem().GetModules().emission;
    ParticleEmissionState state;
    int rate = -1;
    EXPECT_EQ(2, e.CountOverTime(state, rate, 0.0f, 0.25f, 5.0f));
    EXPECT_EQ(2, rate);
    EXPECT_FLOAT_EQ(0.5f, state.carry);
    EXPECT_FLOAT_EQ(0.4f, state.interval);
    EXPECT_EQ(3, e.CountOverTime(state, rate, 0.25f, 0.5f, 5.0f));
    EXPECT_FLOAT_EQ(0.0f, state.carry);
    // A rate test on the scalar alone: two constants with scalar 0 give none.
    e.rateOverTime.Reset(kCurveRandomBetweenValues, 0.0f);
    e.rateOverTime.minScalar = 50.0f;
    EXPECT_EQ(0, e.CountOverTime(state, rate, 0.5f, 1.5f, 5.0f));
    EXPECT_EQ(1.0f, state.interval);
    // A wrapped step evaluates the old part at 1 and the new part at its end:
    // a ramp times 10 gives 0.1 s at 10/s and 0.1 s at 0.2/s.
    e.rateOverTime.Reset(kCurveScaledCurve, 10.0f);
    state = ParticleEmissionState();
    EXPECT_EQ(1, e.CountOverTime(state, rate, 4.9f, 0.1f, 5.0f));
    EXPECT_NEAR(0.02f, state.carry, 1e-5f);
    // A huge rate saturates instead of overflowing.
    e.rateOverTime.Reset(kCurveFixedValue, 1e30f);
    EXPECT_EQ(2147483647, e.CountOverTime(state, rate, 0.0f, 1.0f, 5.0f));
    EXPECT_GE(state.carry, 0.0f);
    EXPECT_LT(state.carry, 1.0f);
}

TEST_F(ParticleTest, RateOverDistanceDrawsEvenWhenTheEmitterStands)
{
    EmissionModule& e = MakeSystem().GetModules().emission;
    e.rateOverDistance.Reset(kCurveFixedValue, 4.0f);
    ParticleEmissionState state, expected;
    EXPECT_EQ(0, e.CountOverDistance(state, Vector3f(0, 0, 0), 0.0f, 1.0f, 0.1f, 5.0f));
    expected.random.Next();
    EXPECT_EQ(expected.random.w, state.random.w);
    // 4 per unit over 1.5 units.
    EXPECT_EQ(6, e.CountOverDistance(state, Vector3f(0, 3, 4), 0.0f, 1.0f, 0.3f, 5.0f));
    e.rateOverDistance.Reset(kCurveFixedValue, 0.0f);
    EXPECT_EQ(0, e.CountOverDistance(state, Vector3f(0, 3, 4), 0.0f, 1.0f, 0.3f, 5.0f));
}

TEST_F(ParticleTest, BurstsFireInTheirWindows)
{
    EmissionModule& e = Emission(MakeSystem());
    e.burstCount = 1;
    e.bursts[0].time = 1.0f;
    ParticleEmissionState state;
    int rate = 0;
    struct Case
    {
        float t0, t1;
        int count;
    } windows[] = {{0.99f, 1.01f, 30}, {1.0f, 1.02f, 30}, {1.01f, 1.03f, 0}, {0.5f, 0.9f, 0}};
    for (const Case& c : windows)
        EXPECT_EQ(c.count, e.CountOverTime(state, rate, c.t0, c.t1, 5.0f)) << c.t0;
    // Three firings 0.2 s apart from 0.5.
    e.bursts[0].time = 0.5f;
    e.bursts[0].cycleCount = 3;
    e.bursts[0].repeatInterval = 0.2f;
    std::vector<float> fired;
    for (float t = 0.45f; t < 1.4f; t += 0.1f)
        if (e.CountOverTime(state, rate, t, t + 0.1f, 5.0f) > 0)
            fired.push_back(t);
    ASSERT_EQ(3u, fired.size());
    EXPECT_NEAR(0.45f, fired[0], 1e-4f);
    EXPECT_NEAR(0.65f, fired[1], 1e-4f);
    EXPECT_NEAR(0.85f, fired[2], 1e-4f);
    // Without end: every quarter second; a window holding two repeats
    // fires once.
    e.bursts[0].cycleCount = 0;
    e.bursts[0].repeatInterval = 0.25f;
    EXPECT_EQ(30, e.CountOverTime(state, rate, 2.1f, 2.3f, 5.0f));
    EXPECT_EQ(30, e.CountOverTime(state, rate, 2.9f, 3.45f, 5.0f));
    // A wrapped step: the late burst of the old cycle fires, its repeats
    // are not counted there.
    e.bursts[0].time = 4.95f;
    e.bursts[0].cycleCount = 0;
    EXPECT_EQ(30, e.CountOverTime(state, rate, 4.9f, 0.05f, 5.0f));
    e.bursts[0].time = 4.0f;
    EXPECT_EQ(0, e.CountOverTime(state, rate, 4.9f, 0.05f, 5.0f));
}

TEST_F(ParticleTest, BurstCountsDrawTheirEnds)
{
    EmissionModule& e = Emission(MakeSystem());
    ParticleEmissionState state;
    struct Case
    {
        float lo, hi;
        std::set<int> counts;
    } cases[] = {{2.0f, 5.0f, {2, 3, 4, 5}}, {2.9f, 3.9f, {2, 3}}, {7.0f, 7.0f, {7}}};
    for (const Case& c : cases)
    {
        ParticleSystemEmissionBurst& b = e.bursts[0];
        b.countCurve.Reset(kCurveRandomBetweenValues, c.hi);
        b.countCurve.minScalar = c.lo;
        std::set<int> seen;
        for (int i = 0; i < 200; ++i)
            seen.insert(b.Count(state, 0.0f));
        EXPECT_EQ(c.counts, seen) << c.lo << ".." << c.hi;
    }
    // A curve below zero counts as none.
    e.bursts[0].countCurve.Reset(kCurveScaledCurve, -10.0f);
    EXPECT_EQ(0, e.bursts[0].Count(state, 1.0f));
    // A constant draws nothing.
    e.bursts[0].countCurve.Reset(kCurveFixedValue, 3.7f);
    const uint32_t w = state.random.w;
    EXPECT_EQ(3, e.bursts[0].Count(state, 0.0f));
    EXPECT_EQ(w, state.random.w);
}

TEST_F(ParticleTest, TheBurstCheckKeepsTimesWithinTheCycle)
{
    EmissionModule& e = MakeSystem().GetModules().emission;
    e.bursts[5].time = 12.0f;
    e.bursts[5].repeatInterval = 0.001f;
    e.bursts[6].time = -1.0f;
    e.CheckBursts(5.0f);
    EXPECT_EQ(5.0f, e.bursts[5].time);
    EXPECT_FLOAT_EQ(0.01f, e.bursts[5].repeatInterval);
    EXPECT_EQ(0.0f, e.bursts[6].time);
}

TEST_F(ParticleTest, PlayingEmitsTheRateAndTheFirstBurst)
{
    ParticleSystem& s = MakeSystem();
    s.GetModules().shape.enabled = false;
    EmissionModule& e = s.GetModules().emission;
    e.burstCount = 1;
    e.bursts[0].countCurve.Reset(kCurveFixedValue, 5.0f);
    s.Play();
    s.UpdateImmediate(0, 0, 0.25f);
    // 2.5 rate particles (2 now) and the burst at time 0.
    EXPECT_EQ(7u, s.GetParticleCount());
}

// The same 4.5 s of a looping 2 s system at three frame rates: the rate
// gives 45 (the carry may round one away), the burst at 0 fires in each of
// the three cycles begun and the repeated burst three times in each of the
// two whole ones.
TEST_F(ParticleTest, BirthsDoNotDependOnTheFrameRate)
{
    for (float dt : {0.5f, 0.05f, 0.005f})
    {
        ParticleSystem& s = MakeSystem();
        s.GetSettings().lengthInSec = 2.0f;
        s.GetModules().shape.enabled = false;
        s.GetModules().initial.startLifetime.Reset(kCurveFixedValue, 100.0f);
        EmissionModule& e = s.GetModules().emission;
        e.burstCount = 2;
        e.bursts[0].countCurve.Reset(kCurveFixedValue, 5.0f);
        e.bursts[1].time = 0.8f;
        e.bursts[1].cycleCount = 3;
        e.bursts[1].repeatInterval = 0.25f;
        e.bursts[1].countCurve.Reset(kCurveFixedValue, 100.0f);
        s.Play();
        for (int f = 0, frames = int(std::lround(4.5 / dt)); f < frames; ++f)
            s.UpdateImmediate(0, 0, dt);
        EXPECT_NEAR(45.0 + 3 * 5 + 2 * 300, double(s.GetParticleCount()), 1.0) << dt;
    }
}
