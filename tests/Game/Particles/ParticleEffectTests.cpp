// The particle wrapper's arithmetic, in process: burst base rates, scaled
// authored values and the rounding of burst counts.
#include <gtest/gtest.h>

#include "Managed/Game/Particles/ParticleEffects.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Game/GameRuntime.h"

namespace
{
using MinMaxCurve = VelmoEngine::ParticleSystem::MinMaxCurve;

// GoogleTest calls SetUp before each test body here, so StartGameRuntime has run by the time a
// test creates objects with xentra_new or CurveScaler::New.
class ParticleMaths : public ::testing::Test
{
protected:
    void SetUp() override { StartGameRuntime(); }
};

TEST_F(ParticleMaths, BurstsOfTenToTwentyOneGiveFifteenAndCountsRoundHalvesToEven)
{
    // The middle of 10 and 21 is 15.5, and the base rate drops the half: (10 + 21) / 2 gives 15.
    EXPECT_EQ(15.0f, Game::EmissionControl::BaseRateOf(0.0f, 1, 10, 21));
    EXPECT_EQ(7.0f, Game::EmissionControl::BaseRateOf(7.0f, 1, 10, 21)); // a rate wins over bursts
    // With 0 as the second argument the 10 to 21 range adds nothing, so the rate stays 0.
    EXPECT_EQ(0.0f, Game::EmissionControl::BaseRateOf(0.0f, 0, 10, 21));
    ASSERT_EQ("", RaisedBy([] {
                  Game::EmissionControl* control = xentra_new<Game::EmissionControl>();
                  control->baseRate = 15.0f;
                  EXPECT_EQ(30, VelmoEngine::Mathf::RoundToInt(control->Count(2.0f)));
                  // 2.5 goes down to 2 and 3.5 up to 4; rounding halves upward would give 3 for
                  // the first.
                  control->baseRate = 2.5f;
                  EXPECT_EQ(2, VelmoEngine::Mathf::RoundToInt(control->Count(1.0f)));
                  control->baseRate = 3.5f;
                  EXPECT_EQ(4, VelmoEngine::Mathf::RoundToInt(control->Count(1.0f)));
                  // Even with a base rate of 3.5, a control given nothing else declines to emit.
                  EXPECT_FALSE(control->ShouldEmit(1.0f));
              }));
}

TEST_F(ParticleMaths, ScalersScaleTheAuthoredValuesWithoutAccumulating)
{
    ASSERT_EQ("", RaisedBy([] {
                  MinMaxCurve constant{};
                  constant.m_Mode = 0;
                  constant.m_ConstantMax = 3.0f;
                  Game::CurveScaler* speed = Game::CurveScaler::New(constant);
                  EXPECT_EQ(6.0f, speed->Scale(2.0f).get_constant());
                  // Scaling starts again from the authored 3; building on the previous result
                  // would give 6 here.
                  EXPECT_EQ(3.0f, speed->Scale(1.0f).get_constant());

                  MinMaxCurve curve{};
                  curve.m_Mode = 1;
                  curve.m_CurveMultiplier = 5.0f;
                  // For a curve the scale replaces the multiplier: 1 comes back, not the authored
                  // 5.
                  EXPECT_EQ(1.0f, Game::CurveScaler::New(curve)->Scale(1.0f).m_CurveMultiplier);

                  MinMaxCurve pair{};
                  pair.m_Mode = 3;
                  pair.m_ConstantMin = 1.0f;
                  pair.m_ConstantMax = 2.0f;
                  Game::CurveScaler* range = Game::CurveScaler::New(pair);
                  // This result is dropped on purpose: if it carried over, the next call would
                  // give 2 and 4 instead of 0.5 and 1.
                  range->Scale(4.0f);
                  const MinMaxCurve half = range->Scale(0.5f);
                  EXPECT_EQ(0.5f, half.m_ConstantMin);
                  EXPECT_EQ(1.0f, half.m_ConstantMax);
              }));
}
} // namespace
