#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Terrain/TreeWind.h"

namespace
{
TreeWindCurve Ramp(float first, float step)
{
    TreeWindCurve curve;
    for (int i = 0; i < 10; ++i)
        curve.samples[i] = first + step * float(i);
    return curve;
}

TreeWindState MakeState(float strengthResponse, float directionResponse)
{
    TreeWindState state;
    state.params.strengthResponse = strengthResponse;
    state.params.directionResponse = directionResponse;
    for (int i = 0; i < 10; ++i)
        state.params.frequency[i] = Ramp(1.0f + float(i), 1.0f);
    state.params.strengthScale = 1.0f;
    return state;
}

void ExpectVector(const float actual[4], float x, float y, float z, float w)
{
    EXPECT_FLOAT_EQ(x, actual[0]);
    EXPECT_FLOAT_EQ(y, actual[1]);
    EXPECT_FLOAT_EQ(z, actual[2]);
    EXPECT_FLOAT_EQ(w, actual[3]);
}
} // namespace

TEST(TreeWindCurve, SamplesAtTheEndsAndHalfway)
{
    const TreeWindCurve curve = Ramp(0.0f, 10.0f); // sample k is 10 k
    EXPECT_FLOAT_EQ(90.0f, SampleTreeWindCurve(curve, 1.0f));   // index 9 alone
    EXPECT_FLOAT_EQ(45.0f, SampleTreeWindCurve(curve, 0.5f));   // 4 and 5, half and half
    EXPECT_FLOAT_EQ(0.0f, SampleTreeWindCurve(curve, 0.0f));
    EXPECT_FLOAT_EQ(90.0f, SampleTreeWindCurve(curve, 3.0f));   // above 1 stays at the last sample
    EXPECT_FLOAT_EQ(0.0f, SampleTreeWindCurve(curve, -1.0f));
}

TEST(TreeWindState, FirstAdvanceMovesNoOscillatorAndStartsNoGust)
{
    ResetTreeWindRandom();
    TreeWindState state = MakeState(1.0f, 1.0f);
    state.gustingEnabled = true;
    state.params.gustFrequency = 100.0f; // a gust on every update with time passing
    state.params.gustStrengthMax = state.params.gustStrengthMin = 0.5f;
    state.params.gustRiseFactor = state.params.gustFallFactor = 1.0f;
    state.SetDirectionAndStrength(1.0f, 0.0f, 0.0f, 0.5f);
    state.Advance(true, 10.0);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(0.0f, state.oscillatorStep[i]);
        EXPECT_EQ(0.0f, state.oscillatorPhase[i]);
    }
    EXPECT_EQ(0.0f, state.gust);
    EXPECT_EQ(0.0, state.riseEnd);
    EXPECT_EQ(0.0f, state.windOffset[0]);
    EXPECT_EQ(10.0, state.lastTime);

    // The next step has time passing: the gust starts and the oscillators run
    // at the rates sampled at the current strength.
    state.Advance(true, 10.5);
    EXPECT_EQ(10.5, state.gustStart);
    EXPECT_GT(state.riseEnd, 10.5);
    EXPECT_GT(state.oscillatorPhase[0], 0.0f);
}

TEST(TreeWindState, ResponseTimesOfStrengthAndDirection)
{
    // No strength response: the window is empty and the strength stays where
    // it was; no direction response: the direction is the target at once.
    TreeWindState state = MakeState(0.0f, 0.0f);
    state.SetTime(0.0);
    state.SetDirectionAndStrength(0.0f, 0.0f, 1.0f, 0.8f);
    state.Advance(true, 1.0);
    state.Advance(true, 100.0);
    EXPECT_EQ(0.0f, state.currentStrength);
    ExpectVector(state.output[kWindVector], 0.0f, 0.0f, 1.0f, 0.0f);

    // A strength change of 1 takes the full response time: half-way at half
    // the time (eased), the target at the end.
    TreeWindState s = MakeState(2.0f, 0.0f);
    s.SetTime(0.0);
    s.SetDirectionAndStrength(1.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_DOUBLE_EQ(2.0, s.strengthChangeEnd);
    s.Advance(true, 1.0);
    EXPECT_FLOAT_EQ(0.5f, s.currentStrength);
    s.Advance(true, 2.0);
    EXPECT_FLOAT_EQ(1.0f, s.currentStrength);
}

TEST(TreeWindState, AReversalTakesTheFullResponseThroughTheHalfWayDirection)
{
    TreeWindState state = MakeState(0.0f, 4.0f);
    state.currentDirection[0] = 1.0f; // blowing along +x
    state.SetTime(0.0);
    state.SetDirectionAndStrength(-1.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_DOUBLE_EQ(4.0, state.directionChangeEnd);
    // Exactly opposite: the half-way direction is zero.
    EXPECT_EQ(0.0f, state.midDirection[0]);
    state.Advance(true, 2.0); // h = 0.5: at the half-way point
    ExpectVector(state.output[kWindVector], 0.0f, 0.0f, 0.0f, 0.0f);
    state.Advance(true, 4.0);
    EXPECT_FLOAT_EQ(-1.0f, state.currentDirection[0]);

    // A quarter turn passes through the normalised half-way direction.
    TreeWindState turn = MakeState(0.0f, 4.0f);
    turn.currentDirection[0] = 1.0f;
    turn.SetTime(0.0);
    turn.SetDirectionAndStrength(0.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_DOUBLE_EQ(3.0, turn.directionChangeEnd); // e = 0.5
    turn.Advance(true, 1.5);
    EXPECT_NEAR(std::sqrt(0.5f), turn.currentDirection[0], 1e-6f);
    EXPECT_NEAR(std::sqrt(0.5f), turn.currentDirection[2], 1e-6f);
}

TEST(TreeWindState, OutputsAtFullStrength)
{
    TreeWindState state = MakeState(0.0f, 0.0f);
    TreeWindParameters& p = state.params;
    p.globalDivisor = 4.0f;
    p.globalW = 7.0f;
    p.globalCurve = Ramp(0.0f, 1.0f);
    p.leaf1TwitchScale = 2.0f;
    p.leaf2TwitchScale = 3.0f;
    p.frondZ = 5.0f;
    p.frondW = 6.0f;
    p.anchorBase[1] = 1.0f;
    p.adherenceScale = 2.0f;
    p.anchorDistance = 1.0f;
    p.adherence1 = Ramp(1.0f, 0.0f);
    p.scaleAdherence1 = true;
    state.currentStrength = state.strengthAtChange = 1.0f;
    state.SetTime(0.0);
    state.SetDirectionAndStrength(1.0f, 0.0f, 0.0f, 1.0f);
    state.Advance(true, 0.5);

    // c = 1: every curve reads its last sample; the phases moved by dt times it.
    ExpectVector(state.output[kWindVector], 1.0f, 0.0f, 0.0f, 1.0f);
    ExpectVector(state.output[kWindGlobal], 0.5f * 10.0f, 9.0f, 0.25f, 7.0f);
    EXPECT_FLOAT_EQ(10.0f * 2.0f / 15.0f, state.output[kWindLeaf1Twitch][1]); // frequency[5] = 6 + 9
    EXPECT_FLOAT_EQ(10.0f * 3.0f / 18.0f, state.output[kWindLeaf2Twitch][1]);
    EXPECT_FLOAT_EQ(0.5f * 15.0f, state.output[kWindLeaf1Twitch][2]);
    ExpectVector(state.output[kWindFrondRipple], 0.5f * 19.0f, 0.0f, 5.0f, 6.0f);
    EXPECT_FLOAT_EQ(2.0f, state.output[kWindBranchAdherences][1]);
    // Anchor: (0, 1, 0) + (1, 0, 0) x 2 -> normalised with its length.
    const float length = std::sqrt(5.0f);
    ExpectVector(state.output[kWindBranchAnchor], 2.0f / length, 1.0f / length, 0.0f, length);
    EXPECT_FLOAT_EQ(0.5f, state.windOffset[0]);
}

TEST(TreeWindState, RestOutputWhenDisabled)
{
    TreeWindState state = MakeState(0.0f, 0.0f);
    for (auto& v : state.output)
        for (float& f : v)
            f = 9.0f;
    state.Advance(false, 1.0);
    ExpectVector(state.output[kWindVector], 1, 0, 0, 0);
    ExpectVector(state.output[kWindGlobal], 0, 0, 1, 1);
    ExpectVector(state.output[kWindBranch], 0, 0, 0, 0);
    ExpectVector(state.output[kWindBranchAnchor], 0, 0, 0, 9); // w kept
    ExpectVector(state.output[kWindLeaf1Ripple], 0, 0, 1, 9);
    ExpectVector(state.output[kWindLeaf2Twitch], 0, 0, 0, 9);
    ExpectVector(state.output[kWindBranchWhip], 0, 0, 9, 9);
    ExpectVector(state.output[kWindFrondRipple], 0, 0, 0, 1);
    EXPECT_EQ(1.0, state.lastTime);
}

TEST(TreeWindRandom, FixedSeedRepeats)
{
    ResetTreeWindRandom();
    const float first = NextTreeWindRandom();
    const float second = NextTreeWindRandom();
    ResetTreeWindRandom();
    EXPECT_EQ(first, NextTreeWindRandom());
    EXPECT_EQ(second, NextTreeWindRandom());
    for (int i = 0; i < 1000; ++i)
    {
        const float r = NextTreeWindRandom();
        ASSERT_GE(r, 0.0f);
        ASSERT_LE(r, 1.0f);
    }
}
