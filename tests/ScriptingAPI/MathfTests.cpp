// Mathf against reference values and Random's sequence from a known seed.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/ValueTypes.h"
#include "Runtime/Utilities/Random.h"
#include "tests/ScriptingBindings/BindingsTestSupport.h"

using VelmoEngine::Mathf;
using VelmoEngine::Random;

namespace
{
// Compares float maths with fixed expected results and checks random draws against sequences that
// seed 0 reproduces. The fixture starts the scripting runtime before each test. The maths tests
// are independent calls, while the random test works on the one global generator. There each draw
// advances the shared state, so the order of calls within a seeded block decides what comes back.
class MathfTest : public ::testing::Test
{
protected:
    void SetUp() override { StartBindingsRuntime(); }
};

TEST_F(MathfTest, RoundsHalfToEvenAndSaturatesConversions)
{
    struct Case
    {
        // -0.0f equals 0.0f under ==, so the last row pins the value of the result and not the
        // sign of its zero.
        float in, round;
    } cases[] = {{0.5f, 0.0f}, {1.5f, 2.0f}, {2.5f, 2.0f}, {3.5f, 4.0f}, {-2.5f, -2.0f}, {-0.4f, -0.0f}};
    for (const Case& c : cases)
        EXPECT_EQ(Mathf::Round(c.in), c.round) << c.in;
    // A tie as well: -1.5 lies between -2 and -1 and goes to the even one.
    EXPECT_EQ(Mathf::RoundToInt(-1.5f), -2);
    // 1e20 does not fit a 32-bit int. The conversion stops at the nearest limit, and NaN, which
    // has no nearest limit, becomes 0.
    EXPECT_EQ(Mathf::CeilToInt(1e20f), INT_MAX);
    EXPECT_EQ(Mathf::FloorToInt(-1e20f), INT_MIN);
    EXPECT_EQ(Mathf::FloorToInt(std::nanf("")), 0);
    EXPECT_EQ(Mathf::CeilToInt(-0.5f), 0);
    // The positive counterpart of INT_MIN does not fit in 32 bits, so the value comes back
    // unchanged and still negative.
    EXPECT_EQ(Mathf::AbsInt(INT_MIN), INT_MIN);
    EXPECT_EQ(Mathf::AbsInt(-7), 7);
}

TEST_F(MathfTest, SignClampAndAngles)
{
    // Both zeros count as positive. NaN fails each ordered comparison and ends on the negative
    // side.
    EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(std::nanf("")), -1.0f);
    EXPECT_TRUE(std::isnan(Mathf::Clamp01(std::nanf(""))));
    // -1 plus one full length of 3 is 2. PingPong runs up to 3 and back, so 4 is one past the turn
    // and gives 2.
    EXPECT_FLOAT_EQ(Mathf::Repeat(-1.0f, 3.0f), 2.0f);
    EXPECT_FLOAT_EQ(Mathf::PingPong(4.0f, 3.0f), 2.0f);
    // 350 - 10 = 340 is more than half a turn, so the short way is -20. LerpAngle likewise goes
    // +20 from 350, and half of that gives 360, which is not wrapped to 0.
    EXPECT_FLOAT_EQ(Mathf::DeltaAngle(10.0f, 350.0f), -20.0f);
    EXPECT_FLOAT_EQ(Mathf::LerpAngle(350.0f, 10.0f, 0.5f), 360.0f);
    // Equal bounds would divide by zero; the result is 0 instead.
    EXPECT_EQ(Mathf::InverseLerp(2.0f, 2.0f, 5.0f), 0.0f);
    EXPECT_FLOAT_EQ(Mathf::InverseLerp(0.0f, 10.0f, 5.0f), 0.5f);
    // A step of 5 is longer than the distance of 1 and lands on the target. A negative step moves
    // away from it.
    EXPECT_EQ(Mathf::MoveTowards(0.0f, 1.0f, 5.0f), 1.0f);
    EXPECT_EQ(Mathf::MoveTowards(0.0f, 1.0f, -0.5f), -0.5f);
    EXPECT_EQ(Mathf::Min(std::nanf(""), 1.0f), 1.0f);
    float logZero = Mathf::Log(1.0f, 10.0f);
    EXPECT_EQ(logZero, 0.0f);
    // The comparison above cannot tell -0 from 0, so the sign bit is tested by itself.
    EXPECT_FALSE(std::signbit(logZero));
    EXPECT_FLOAT_EQ(Mathf::Log(8.0f, 2.0f), 3.0f);
}

TEST_F(MathfTest, ApproximatelyUsesRelativeAndEpsilonBounds)
{
    // The smallest normal float, not the smallest denormal one.
    EXPECT_EQ(Mathf::Epsilon, 1.17549435e-38f);
    struct Case
    {
        // Near 0 the absolute bound decides: 1e-38 passes and 1e-30 does not. Near 1 the relative
        // bound does: a gap of about 5e-7 passes and 1e-5 does not.
        float a, b;
        bool equal;
    } cases[] = {{1e-38f, 0.0f, true}, {1e-30f, 0.0f, false}, {1.0f, 1.0000005f, true}, {1.0f, 1.00001f, false}};
    for (const Case& c : cases)
        EXPECT_EQ(Mathf::Approximately(c.a, c.b), c.equal) << c.a << " " << c.b;
}

TEST_F(MathfTest, SmoothDampStopsAtTheTargetInsteadOfOvershooting)
{
    // At speed 100 a step of 0.5 would run far past 1. The result is held at the target, and the
    // velocity is cleared through the pointer.
    float velocity = 100.0f;
    float out = Mathf::SmoothDamp(0.0f, 1.0f, &velocity, 0.1f, 1000.0f, 0.5f);
    EXPECT_EQ(out, 1.0f);
    EXPECT_EQ(velocity, 0.0f);

    velocity = 0.0f;
    out = Mathf::SmoothDamp(0.0f, 10.0f, &velocity, 1.0f, 1000.0f, 0.02f);
    EXPECT_GT(out, 0.0f);
    EXPECT_LT(out, 10.0f);
    EXPECT_GT(velocity, 0.0f);
}

// A paused frame (no time passed) at rest on the target leaves the velocity
// at 0; a NaN there would carry into every later step once the target moves.
TEST_F(MathfTest, SmoothDampWithoutTimePassedKeepsAFiniteVelocity)
{
    float velocity = 0.0f;
    float out = Mathf::SmoothDamp(2.0f, 2.0f, &velocity, 0.3f, INFINITY, 0.0f);
    EXPECT_EQ(out, 2.0f);
    EXPECT_EQ(velocity, 0.0f);

    out = Mathf::SmoothDamp(2.0f, 5.0f, &velocity, 0.3f, INFINITY, 0.02f);
    EXPECT_GT(out, 2.0f);
    EXPECT_LT(out, 5.0f);
}

TEST_F(MathfTest, RandomFollowsTheSeededXorshiftSequence)
{
    SeedRandState(GetGlobalRandom(), 0);
    const float values[] = {0.58413965f, 0.58408242f, 0.67360693f, 0.76650703f, 0.30503193f};
    for (float v : values)
        EXPECT_FLOAT_EQ(Random::get_value(), v);

    SeedRandState(GetGlobalRandom(), 0);
    const int32_t ints[] = {6, 6, 2, 2, 1, 6, 4, 6, 8, 9};
    for (int32_t v : ints)
        EXPECT_EQ(Random::RangeInt(0, 10), v);

    SeedRandState(GetGlobalRandom(), 0);
    // The same draws counted down from 10: 6, 6, 2, 2, 1 above become 4, 4, 8, 8, 9.
    const int32_t reversed[] = {4, 4, 8, 8, 9};
    for (int32_t v : reversed)
        EXPECT_EQ(Random::RangeInt(10, 0), v);

    // Equal bounds return the bound without drawing.
    SeedRandState(GetGlobalRandom(), 0);
    EXPECT_EQ(Random::RangeInt(5, 5), 5);
    EXPECT_FLOAT_EQ(Random::get_value(), 0.58413965f);

    SeedRandState(GetGlobalRandom(), 0);
    // The draw weighs the lower bound, so 0.584 gives about 4.16 and not 5.84.
    EXPECT_FLOAT_EQ(Random::Range(0.0f, 10.0f), (1.0f - 0.58413965f) * 10.0f);

    VelmoEngine::Vector3 p = Random::get_insideUnitSphere();
    EXPECT_LE(VelmoEngine::Vector3::Magnitude(p), 1.0f);
}
} // namespace
