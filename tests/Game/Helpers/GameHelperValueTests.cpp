// The gameplay helpers that need no scene, as tables of worked values: the
// maths and range helpers, simplex noise, the curve pairs and triples, the
// analytics helper's events (seen through its sink) and the activity flags'
// block in the save file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Managed/Game/Helpers/Analytics.h"
#include "Managed/Game/Helpers/CurveTypes.h"
#include "Managed/Game/Helpers/GameMath.h"
#include "Managed/Game/Helpers/SaveModules.h"
#include "Managed/Game/Helpers/SimplexNoise.h"
#include "Platform/Xentra/XentraCorlibIO.h"
#include "Platform/Xentra/XentraRuntime.h"
#include "tests/Game/GameRuntime.h"

namespace
{
using VelmoEngine::Vector2;
using VelmoEngine::Vector3;

TEST(GameMath, WorkedValues)
{
    // The table runs as one managed call. RaisedBy gives "" when nothing was raised. A managed
    // exception ends the call, skips the checks after it and fails here with its class name.
    ASSERT_EQ("", RaisedBy([] {
                  // The literal base 1.05946, not the twelfth root of two.
                  const std::pair<int, float> pitches[] = {{12, 1.99993f}, {-12, 0.50002f}, {24, 3.99972f}, {0, 1.0f}, {-1, 0.94387f}};
                  for (const auto& [n, pitch] : pitches)
                      EXPECT_NEAR(pitch, Game::PitchFromSemitones(n), 2e-5f) << n;
                  // Checked again without a tolerance: no shift must leave the pitch exactly 1,
                  // which the 2e-5 allowance above would not prove.
                  EXPECT_EQ(1.0f, Game::PitchFromSemitones(0));

                  // Zero by the engine's near-equality, whose floor is eight of the
                  // smallest positive float: 0 and denormals are zero, 1e-9 is not.
                  EXPECT_EQ(0.0f, Game::SignOrZero(0.0f));
                  // -1e-45f is stored as the negative denormal nearest zero, well inside the
                  // floor, so its sign is dropped.
                  EXPECT_EQ(0.0f, Game::SignOrZero(-1e-45f));
                  EXPECT_EQ(1.0f, Game::SignOrZero(1e-9f));
                  EXPECT_EQ(-1.0f, Game::SignOrZero(-0.5f));
                  EXPECT_EQ(1.0f, Game::SignOrZero(2.0f));

                  // The maximum is outside the range.
                  EXPECT_FALSE(Game::RangeContains(Vector2{0, 1}, 1.0f));
                  // The minimum belongs to the range, so with the maximum left out, ranges laid
                  // end to end share no value.
                  EXPECT_TRUE(Game::RangeContains(0.0f, 1.0f, 0.0f));
                  // The compare agrees with RangeContains: the maximum already counts as above
                  // (1), a value under the minimum gives -1, and 0 means inside.
                  EXPECT_EQ(1, Game::RangeCompare(Vector2{0, 1}, 1.0f));
                  EXPECT_EQ(-1, Game::RangeCompare(0.0f, 1.0f, -0.1f));
                  EXPECT_EQ(0, Game::RangeCompare(Vector2{0, 1}, 0.5f));

                  // Only the low five bits of the layer count.
                  EXPECT_TRUE(Game::LayerMaskContains(1 << 12, 12));
                  // 44 is 32 + 12, so its low five bits are 12 and it names the same layer as the
                  // line above.
                  EXPECT_TRUE(Game::LayerMaskContains(1 << 12, 44));
                  EXPECT_FALSE(Game::LayerMaskContains(1 << 12, 13));

                  // Halfway through [0, 1] lands halfway through [5, 10]: 5 + 0.5 x 5 = 7.5.
                  EXPECT_FLOAT_EQ(7.5f, Game::Remap(0.5f, 0, 1, 5, 10));
                  // The engine clamp tests the minimum first: outMin wins when it is the larger.
                  EXPECT_FLOAT_EQ(10.0f, Game::RemapClamped(2.0f, 0, 1, 10, 5));
                  // The heights 7 and -2 play no part: sqrt(3 x 3 + 4 x 4) = 5.
                  EXPECT_FLOAT_EQ(5.0f, Game::DistanceXZ(Vector3{0, 7, 0}, Vector3{3, -2, 4}));
                  Vector3 v{1, 1, 1};
                  // The vector is changed in place. The first amount goes to x and z, the second
                  // to y: 1 + 0.5 = 1.5 and 1 - 0.25 = 0.75.
                  Game::AddSquashStretch(v, 0.5f, -0.25f);
                  EXPECT_EQ((Vector3{1.5f, 0.75f, 1.5f}), v);
                  const Vector3 z = Game::ZeroNegatives(Vector3{-1, 0, NAN});
                  EXPECT_EQ(0.0f, z.x);
                  EXPECT_EQ(0.0f, z.y);
                  // NaN is not below zero, so it passes through. It needs isnan because NaN
                  // compares unequal even to itself.
                  EXPECT_TRUE(std::isnan(z.z));
                  // The sign is the reverse of the usual x1 y2 - y1 x2, which is +1 for this pair.
                  EXPECT_EQ(-1.0f, Game::CrossSign(Vector2{1, 0}, Vector2{0, 1}));
                  // A zero cross product counts as positive, so callers get 1 here and not 0.
                  EXPECT_EQ(1.0f, Game::CrossSign(Vector2{0, 0}, Vector2{0, 1}));
                  // A quarter turn maps (x, y) to (y, -x).
                  EXPECT_EQ((Vector2{2, -1}), Game::RotateClockwise(Vector2{1, 2}));
              }));
}

TEST(GameMath, SoftClampsBendOnlyPastTheirKnees)
{
    ASSERT_EQ("", RaisedBy([] {
                  // Range [0, 10], softness 2: knees at 2 and 8.
                  EXPECT_FLOAT_EQ(2.0f, Game::SoftClamp(2.0f, 0, 10, 2));
                  // A knee is itself still unbent: 2, 5 and 8 come back as they went in.
                  EXPECT_FLOAT_EQ(8.0f, Game::SoftClamp(8.0f, 0, 10, 2));
                  EXPECT_FLOAT_EQ(5.0f, Game::SoftClamp(5.0f, 0, 10, 2));
                  // 102 past the lower knee is 51 softness widths, so the exponential has died out
                  // and the result sits on the edge.
                  EXPECT_NEAR(0.0f, Game::SoftClamp(-100.0f, 0, 10, 2), 1e-4f);
                  EXPECT_NEAR(10.0f, Game::SoftClamp(100.0f, 0, 10, 2), 1e-4f);
                  // One unit past the knee at 8 with width 2: 8 + 2 x (1 - e^-0.5), about 8.787.
                  // The lower side mirrors it, about 1.213.
                  EXPECT_FLOAT_EQ(8.0f + (1.0f - std::exp(-0.5f)) * 2.0f, Game::SoftClamp(9.0f, 0, 10, 2));
                  EXPECT_FLOAT_EQ(2.0f - (1.0f - std::exp(-0.5f)) * 2.0f, Game::SoftClamp(1.0f, 0, 10, 2));
                  // The two edges with their own widths.
                  EXPECT_FLOAT_EQ(1.0f, Game::SoftClampRange(1.0f, 0, 10, 1, 4));
                  // Widths 1 and 4 put the knees at 0 + 1 = 1 and 10 - 4 = 6; both come back
                  // unchanged.
                  EXPECT_FLOAT_EQ(6.0f, Game::SoftClampRange(6.0f, 0, 10, 1, 4));
                  // Just past the upper knee the result falls behind its input: 6 + 4 x (1 -
                  // e^-0.125) is about 6.47.
                  EXPECT_GT(6.5f, Game::SoftClampRange(6.5f, 0, 10, 1, 4));
                  // One-sided form: maximum 4 and width 1 put the knee at 3, and nothing bends
                  // below it.
                  EXPECT_FLOAT_EQ(3.0f, Game::SoftClampMax(3.0f, 4, 1));
                  EXPECT_NEAR(4.0f, Game::SoftClampMax(50.0f, 4, 1), 1e-5f);
              }));
}

TEST(SimplexNoise, FloorLatticeRepeatAndRange)
{
    // A whole number at or below zero floors one lower than the mathematical floor: 0 gives -1 and
    // -2 gives -3. The noise has to put up with this, as the origin check at the end shows.
    EXPECT_EQ(-1, Game::SimplexNoise::FastFloor(0.0));
    EXPECT_EQ(-3, Game::SimplexNoise::FastFloor(-2.0));
    EXPECT_EQ(-1, Game::SimplexNoise::FastFloor(-0.5));
    EXPECT_EQ(1, Game::SimplexNoise::FastFloor(1.5));
    // The permutation repeats every 256 lattice steps. The lattice is skewed,
    // so 3-D points 256 apart on every axis (512 cells along each lattice
    // axis) land on the same corners and gradients.
    const double points[][4] = {{0.3, 1.7, -2.2, 0.9}, {10.25, -3.5, 4.75, 8.125}, {-7.1, 0.01, 3.3, -5.5}};
    // Sums the magnitudes of the samples. A field that is 0 everywhere would pass the repeat,
    // range and continuity checks, and fails only on this sum.
    double spread = 0.0;
    for (const auto& p : points)
    {
        const double n3 = Game::SimplexNoise::Noise3(p[0], p[1], p[2]);
        const double n4 = Game::SimplexNoise::Noise4(p[0], p[1], p[2], p[3]);
        // The 3-D skew adds a third of the coordinate sum to each axis: 256 + 768 / 3 = 512 cells,
        // twice the period of 256.
        EXPECT_NEAR(n3, Game::SimplexNoise::Noise3(p[0] + 256.0, p[1] + 256.0, p[2] + 256.0), 1e-9);
        EXPECT_NEAR(n3, Game::SimplexNoise::Noise3(p[0] - 256.0, p[1] - 256.0, p[2] - 256.0), 1e-9);
        EXPECT_LE(std::fabs(n3), 1.0);
        EXPECT_LE(std::fabs(n4), 1.0);
        spread += std::fabs(n3) + std::fabs(n4);
        // Continuous: a tiny step moves it a tiny amount.
        EXPECT_NEAR(n3, Game::SimplexNoise::Noise3(p[0] + 1e-7, p[1], p[2]), 1e-5);
        EXPECT_NEAR(n4, Game::SimplexNoise::Noise4(p[0], p[1], p[2], p[3] + 1e-7), 1e-5);
    }
    EXPECT_GT(spread, 0.05); // not a constant field
    // The origin lies in the cell of (-1, -1, -1), whose far corner is the
    // origin itself: every corner term is 0 there.
    EXPECT_EQ(0.0, Game::SimplexNoise::Noise3(0.0, 0.0, 0.0));
}

// Points beyond the int32 lattice floor as the runtime converts (saturated,
// the step down wrapped) and still give a value in range; NaN gives NaN.
TEST(SimplexNoise, PointsBeyondTheLatticeRangeStillGiveAValue)
{
    // 3e9 is above the int32 range, so the conversion stops at the largest int32 and, being
    // positive, takes no step down.
    EXPECT_EQ(INT32_MAX, Game::SimplexNoise::FastFloor(3e9));
    // -3e9 stops at the smallest int32, and the step down from there wraps round to the largest.
    EXPECT_EQ(INT32_MAX, Game::SimplexNoise::FastFloor(-3e9));
    // NaN converts to 0 and is not greater than zero, so it takes the step down to -1.
    EXPECT_EQ(-1, Game::SimplexNoise::FastFloor(std::nan("")));
    // The rows mix far coordinates with ordinary ones, so large and small cell offsets meet in one
    // sample.
    const double far[][4] = {{3e9, 0.5, 0.25, 1.5}, {-1e12, 2.0, -3.0, 1e15}, {1e300, -1e300, 0.0, 7.0}};
    for (const auto& p : far)
    {
        const double n3 = Game::SimplexNoise::Noise3(p[0], p[1], p[2]);
        const double n4 = Game::SimplexNoise::Noise4(p[0], p[1], p[2], p[3]);
        EXPECT_FALSE(std::isnan(n3)) << p[0];
        EXPECT_LE(std::fabs(n3), 1.0) << p[0];
        // This also rules out NaN for the 4-D value, because a comparison with NaN is false and
        // the check would fail.
        EXPECT_LE(std::fabs(n4), 1.0) << p[0];
    }
    EXPECT_TRUE(std::isnan(Game::SimplexNoise::Noise3(std::nan(""), 0.0, 0.0)));
}

TEST(CurveTypes, ScaleFlagsNormalisedTimeAndTheDefaultTriple)
{
    ASSERT_EQ("", RaisedBy([] {
                  // The default triple runs from 0 to 1 on its axes over one unit of time, and
                  // passes 0.5 at the middle.
                  Game::CurveTriple* triple = Game::NewCurveTriple();
                  EXPECT_EQ((Vector3{0, 0, 0}), triple->Evaluate(0.0f));
                  EXPECT_EQ((Vector3{1, 1, 1}), triple->Evaluate(1.0f));
                  const Vector3 half = triple->Evaluate(0.5f);
                  EXPECT_NEAR(0.5f, half.x, 1e-5f);
                  EXPECT_NEAR(0.5f, half.z, 1e-5f);

                  // Each row is a time and a value: x goes from 1 to 3 over 2 units, y from 2 to 6
                  // over 4.
                  const float xKeys[][2] = {{0, 1}, {2, 3}};
                  const float yKeys[][2] = {{0, 2}, {4, 6}};
                  Game::Vector2Curve* pair = Game::NewVector2Curve();
                  pair->xCurve = Game::NewFlatCurve(xKeys, 2);
                  pair->yCurve = Game::NewFlatCurve(yKeys, 2);
                  pair->scaleY = true;
                  // Only scaleY is set, so the scale 3 leaves x at 1 and makes y 2 x 3 = 6.
                  EXPECT_EQ((Vector2{1, 6}), pair->Evaluate(0.0f, 3.0f));
                  // The z of a pair read as a Vector3 is 1, and the scale does not touch it.
                  EXPECT_EQ((Vector3{1, 6, 1}), pair->EvaluateAsVector3(0.0f, 3.0f));
                  // The uncached length leaves the cache alone.
                  EXPECT_EQ(4.0f, pair->get_Duration());
                  // -1 marks a duration that has not been cached yet.
                  EXPECT_EQ(-1.0f, pair->cachedDuration);
                  // Below 0 samples at 0, above 1 at the whole length.
                  EXPECT_EQ((Vector2{1, 2}), pair->EvaluateNormalized(-0.5f, 1.0f));
                  // 1.5 is held to 1, which samples at time 4, the longer curve's length. The x
                  // curve ended at 2 and holds its last value, 3.
                  EXPECT_EQ((Vector2{3, 6}), pair->EvaluateNormalized(1.5f, 1.0f));
                  // Normalised sampling fills the cache, unlike get_Duration above.
                  EXPECT_EQ(4.0f, pair->cachedDuration);

                  // Keyless curves have no length: always sampled at 0.
                  Game::Vector3Curve* empty = Game::NewVector3Curve();
                  empty->xCurve = Game::NewFlatCurve(nullptr, 0);
                  empty->yCurve = Game::NewFlatCurve(nullptr, 0);
                  empty->zCurve = Game::NewFlatCurve(xKeys, 2);
                  empty->scaleZ = true;
                  // The longest curve sets the length, so the two keyless ones do not pull it
                  // below z's 2.
                  EXPECT_EQ(2.0f, empty->GetDuration());
                  // Normalised 1 samples z at time 2, where it is 3, and scaleZ doubles it.
                  EXPECT_EQ(6.0f, empty->EvaluateNormalized(1.0f, 2.0f).z);
              }));
}

// ---- analytics --------------------------------------------------------------------

struct SentEvent
{
    std::string name;
    // Kept in the order sent, since several tests pick properties by position.
    Game::AnalyticsProperties properties;
    std::string Get(const std::string& key) const
    {
        for (const auto& kv : properties)
            if (kv.first == key)
                return kv.second;
        // A marker no test expects as a value, so a missing key does not look like an empty one.
        return "<none>";
    }
};

// The sink and the clock are plain functions with no context argument, so what they share with the
// tests has to live at namespace scope.
std::vector<SentEvent> s_Sent;
// Seconds. Time moves only when a test adds to it, which makes the reported durations exact.
double s_Now = 0.0;

// Name and properties are copied, so a recorded event outlives the call that sent it.
void Record(const char* name, const Game::AnalyticsProperties& properties) { s_Sent.push_back({name, properties}); }
double TestClock() { return s_Now; }

class AnalyticsHelper : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Most tests here call the helper directly and not through RaisedBy, so the runtime is
        // started up front.
        StartGameRuntime();
        s_Sent.clear();
        s_Now = 1000.0;
        Game::SetAnalyticsClock(&TestClock);
        Game::SetAnalyticsSink(&Record);
        // Comes after the clock and sink are set, so anything the reset reads or sends goes
        // through the test's own. It also drops times and counters left by the test before.
        Game::AnalyticsReset();
    }
    void TearDown() override
    {
        // The hooks are process-wide; without this, later tests would still record into s_Sent and
        // read the stopped clock.
        Game::SetAnalyticsSink(nullptr);
        Game::SetAnalyticsClock(nullptr);
    }
};

TEST_F(AnalyticsHelper, PairsKeepTheFirstValueAndDropALoneKey)
{
    // The list alternates keys and values: a=1 is kept, a=2 is a repeat and is ignored, b has no
    // value. One property remains.
    Game::AnalyticsTrackEvent("e", {"a", 1, "a", 2, "b"});
    ASSERT_EQ(1u, s_Sent.size());
    EXPECT_EQ("e", s_Sent[0].name);
    ASSERT_EQ(1u, s_Sent[0].properties.size());
    EXPECT_EQ("1", s_Sent[0].Get("a"));
    Game::AnalyticsTrackPlainEvent("plain");
    EXPECT_TRUE(s_Sent.back().properties.empty());
    // A null key is the argument error, not a crash.
    EXPECT_EQ("ArgumentNullException", RaisedBy([] { Game::AnalyticsTrackEvent("e", {static_cast<const char*>(nullptr), 1}); }));
}

TEST_F(AnalyticsHelper, LevelExitsByKind)
{
    // An ordinary level: only the exit with its two properties; 59.5 s
    // rounds to the even 60, 58.5 s to 58.
    const std::pair<double, std::string> durations[] = {{59.5, "60"}, {58.5, "58"}, {3.4, "3"}};
    for (const auto& [seconds, shown] : durations)
    {
        // Emptied each round so that indexes 0 and 1 are this round's entry and exit events.
        s_Sent.clear();
        Game::AnalyticsSendLevelProperties("ActivityRoom");
        s_Now += seconds;
        Game::AnalyticsSendLevelExit("ActivityRoom");
        ASSERT_EQ(2u, s_Sent.size());
        EXPECT_EQ(Game::kAnalyticsEventNames[0], s_Sent[0].name);
        EXPECT_EQ(Game::kAnalyticsEventNames[1], s_Sent[1].name);
        EXPECT_EQ(2u, s_Sent[1].properties.size());
        EXPECT_EQ(shown, s_Sent[1].Get(Game::kAnalyticsDurationKey)) << seconds;
    }

    // Level B: duration and both sub-area times, no counters.
    s_Sent.clear();
    Game::AnalyticsSendLevelProperties(Game::kAnalyticsLevelNameB);
    s_Now += 4.0;
    // Credits the 4 seconds since entry to sub-area 0 and starts the next stretch from now.
    Game::AnalyticsAddSubAreaTime(0);
    Game::AnalyticsCurrentSubArea = 1;
    s_Now += 6.0;
    // The exit itself credits the last 6 seconds to the current sub-area, 1. The duration spans
    // both: 4 + 6 = 10.
    Game::AnalyticsSendLevelExit(Game::kAnalyticsLevelNameB);
    ASSERT_EQ(2u, s_Sent.size());
    EXPECT_EQ(4u, s_Sent[1].properties.size());
    EXPECT_EQ("10", s_Sent[1].Get(Game::kAnalyticsDurationKey));
    EXPECT_EQ("4", s_Sent[1].properties[2].second);
    EXPECT_EQ("6", s_Sent[1].properties[3].second);
    // The exit clears the sub-area times, so a second visit does not add to the first.
    EXPECT_EQ(0, Game::AnalyticsSubAreaSeconds(0));
}

TEST_F(AnalyticsHelper, LevelCModesAndCountersLevelACounters)
{
    Game::AnalyticsSendLevelProperties(Game::kAnalyticsLevelNameC);
    EXPECT_EQ(0, Game::AnalyticsCurrentMode());
    s_Now += 5.0;
    // Switching first credits the 5 seconds so far to mode 0, the mode a level starts in, then
    // moves on.
    Game::AnalyticsSwitchMode(1);
    Game::AnalyticsSwitchMode(1); // the same mode adds nothing
    Game::AnalyticsIncrementCounter(3);
    Game::AnalyticsIncrementCounter(3);
    s_Now += 3.0;
    s_Sent.clear();
    // The last stretch, 3 seconds in mode 1, is credited by the exit. Three events follow: the
    // exit, the mode times and the counters.
    Game::AnalyticsSendLevelExit(Game::kAnalyticsLevelNameC);
    ASSERT_EQ(3u, s_Sent.size());
    EXPECT_EQ(Game::kAnalyticsEventNames[6], s_Sent[1].name);
    ASSERT_EQ(4u, s_Sent[1].properties.size());
    // Mode times sit at positions 1 to 3 and carry one decimal, unlike the whole seconds of the
    // level duration.
    EXPECT_EQ("5.0", s_Sent[1].properties[1].second);
    EXPECT_EQ("3.0", s_Sent[1].properties[2].second);
    EXPECT_EQ("0.0", s_Sent[1].properties[3].second);
    EXPECT_EQ(0.0f, Game::AnalyticsModeSeconds(0));
    EXPECT_EQ(Game::kAnalyticsEventNames[7], s_Sent[2].name);
    EXPECT_EQ(11u, s_Sent[2].properties.size()); // 22 values
    // Two properties come before the counters, so counter 3 is at 2 + 3. The eleven properties
    // leave room for counters 0 to 8.
    EXPECT_EQ("2", s_Sent[2].properties[2 + 3].second);

    s_Sent.clear();
    Game::AnalyticsSendLevelProperties(Game::kAnalyticsLevelNameA);
    EXPECT_EQ(0, Game::AnalyticsCounterValue(3)); // cleared on entry
    Game::AnalyticsIncrementCounter(37);
    Game::AnalyticsSendLevelExit(Game::kAnalyticsLevelNameA);
    ASSERT_EQ(Game::kAnalyticsEventNames[8], s_Sent.back().name);
    EXPECT_EQ(30u, s_Sent.back().properties.size()); // 60 values
    // Level A reports counters 9 to 37 after one leading property: 1 + 29 = 30. Counter 37 is
    // therefore the last.
    EXPECT_EQ("1", s_Sent.back().properties.back().second);
}

TEST_F(AnalyticsHelper, CountersBeforeAnyCountedLevelStartFromZero)
{
    Game::AnalyticsIncrementCounter(12);
    EXPECT_EQ(1, Game::AnalyticsCounterValue(12));
    // An exit with no entry before it still sends the counters, and the increment made earlier is
    // not lost.
    Game::AnalyticsSendLevelExit(Game::kAnalyticsLevelNameA);
    ASSERT_FALSE(s_Sent.empty());
    EXPECT_EQ(30u, s_Sent.back().properties.size());
    EXPECT_EQ("0", s_Sent.back().properties[1].second);
    // Counter 9 is at position 1, so counter 12 is at 1 + 12 - 9 = 4.
    EXPECT_EQ("1", s_Sent.back().properties[1 + 12 - 9].second);
}

// ---- the activity flags ---------------------------------------------------------------

constexpr int32_t kSentinel = 0x5E47;

std::vector<uint8_t> StreamBytes(XentraMemoryStream* stream)
{
    // Copies from the start to the length, wherever the stream's position is; the copy does not
    // depend on the managed object staying alive.
    return std::vector<uint8_t>(stream->Bytes(), stream->Bytes() + stream->get_Length());
}

// The module read from the bytes, then the sentinel a following module
// would read; -1 when the stream lost step.
std::map<int32_t, bool> ReadFlags(const std::vector<uint8_t>& block, int32_t* sentinel)
{
    std::map<int32_t, bool> flags;
    // EXPECT and not ASSERT, because a fatal assertion cannot return from a function that has a
    // result. If Read raises, the sentinel keeps the caller's value and the map stays empty.
    EXPECT_EQ("", RaisedBy([&] {
                  XentraMemoryStream* stream = XentraMemoryStream::New();
                  stream->WriteBytes(block.data(), static_cast<int32_t>(block.size()));
                  XentraBinaryWriter::New(stream)->WriteInt32(kSentinel);
                  // The writer left the position past the sentinel; the reader has to start at the
                  // block.
                  stream->set_Position(0);
                  XentraBinaryReader* reader = XentraBinaryReader::New(stream);
                  Game::FlagSaveModule* module = xentra_new<Game::FlagSaveModule>();
                  module->Ctor();
                  module->Read(reader, 1);
                  *sentinel = reader->ReadInt32();
                  for (uint32_t i = 0; i < module->records.Length(); ++i)
                      flags[module->records.At(static_cast<int32_t>(i))->id] = module->records.At(static_cast<int32_t>(i))->isSet;
              }));
    return flags;
}

// Builds a block by hand, apart from the module's own writer. The count is given separately, so a
// case can state one that no list of records would have. The flag is a raw byte, so values other
// than 0 and 1 can be tried.
std::vector<uint8_t> Block(int32_t count, const std::vector<std::pair<int32_t, uint8_t> >& records)
{
    // Four zero bytes for the version, then four for the count.
    std::vector<uint8_t> bytes(8, 0);
    std::memcpy(bytes.data() + 4, &count, 4);
    for (const auto& [id, flag] : records)
    {
        const size_t at = bytes.size();
        bytes.resize(at + 5);
        // Records are five bytes long, so ids start at 8, 13, 18 and are mostly unaligned; memcpy
        // copes with that.
        std::memcpy(bytes.data() + at, &id, 4);
        bytes[at + 4] = flag;
    }
    return bytes;
}

TEST(FlagSaveModule, WritesVersionCountAndAscendingRecords)
{
    std::vector<uint8_t> bytes;
    ASSERT_EQ("", RaisedBy([&] {
                  Game::FlagSaveModule* module = xentra_new<Game::FlagSaveModule>();
                  module->Ctor();
                  // FindRecord hands out the module's own record, so setting the flag through it
                  // is what Write sees.
                  module->FindRecord(2)->isSet = true;
                  // An id outside 1 to 3 gives null and no new record.
                  EXPECT_EQ(nullptr, module->FindRecord(0));
                  XentraMemoryStream* stream = XentraMemoryStream::New();
                  module->Write(XentraBinaryWriter::New(stream));
                  bytes = StreamBytes(stream);
              }));
    // 8 + 5 x 3 bytes: version 0, count 3, then ids 1, 2, 3.
    EXPECT_EQ(Block(3, {{1, 0}, {2, 1}, {3, 0}}), bytes);
    // Starts at a value other than kSentinel, so a read that never gets that far fails below.
    int32_t sentinel = -1;
    const std::map<int32_t, bool> back = ReadFlags(bytes, &sentinel);
    EXPECT_EQ((std::map<int32_t, bool>{{1, false}, {2, true}, {3, false}}), back);
    EXPECT_EQ(kSentinel, sentinel);
}

TEST(FlagSaveModule, ReadsOddBlocksAndKeepsTheNextModuleInStep)
{
    // The three records exist, unset, even when the block names none of them.
    const std::map<int32_t, bool> none{{1, false}, {2, false}, {3, false}};
    // In the cases below any nonzero flag byte, such as 7, reads as set, and a repeated id
    // overwrites within the first three records.
    struct Case
    {
        const char* what;
        std::vector<uint8_t> block;
        std::map<int32_t, bool> flags;
    } cases[] = {
        {"count 0", Block(0, {}), none},
        {"negative count", Block(-4, {}), none},
        {"duplicate id: the later wins", Block(3, {{3, 1}, {3, 0}, {2, 7}}), {{1, false}, {2, true}, {3, false}}},
        {"unknown ids dropped", Block(2, {{0, 1}, {9, 1}}), none},
        // Surplus records past the three are read and not applied.
        {"surplus", Block(5, {{1, 1}, {2, 0}, {3, 1}, {2, 1}, {1, 0}}), {{1, true}, {2, false}, {3, true}}},
    };
    for (const Case& c : cases)
    {
        int32_t sentinel = -1;
        EXPECT_EQ(c.flags, ReadFlags(c.block, &sentinel)) << c.what;
        // Holds only if Read consumed exactly the block: 8 bytes for a zero or negative count, 8 +
        // 5 x 5 = 33 for the surplus case.
        EXPECT_EQ(kSentinel, sentinel) << c.what;
    }
}
} // namespace
