// One splash mark stepped without a scene: its states, wobble, pull toward a
// pickup target, parking when recycled and riding a turned surface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

#include "Managed/Game/Framework/ListUtility.h"
#include "Managed/Game/Particles/SplatDecals.h"
#include "Managed/Game/Shared/SmallTypes.h"
#include "Managed/Game/Props/SmallComponents.h"
#include "tests/Game/GameRuntime.h"

namespace
{
using Game::SplatDecal;
using VelmoEngine::Quaternion;
using VelmoEngine::Vector3;

class SplatDecalTest : public ::testing::Test
{
protected:
    void SetUp() override { StartGameRuntime(); }

    // A mark on no surface, appearing at (1, 2): appear 0.4 s, fade 0.5 s.
    static SplatDecal* Spawned()
    {
        SplatDecal* d = SplatDecal::New(true, 0.4f, 0.5f, 1.0f, 0.0f, 0.0f, 0.5f, 0.5f, 1.0f, 0.3f);
        d->Spawn(nullptr, false, false, Vector3{1.0f, 2.0f, 5.0f}, Vector3{0.0f, 1.0f, 0.0f}, 0.0f, Quaternion::get_identity(), 1.0f);
        return d;
    }

    // A pool of `count` marks (0.1 s to appear and to fade, a tenth of a
    // unit across) stepped on the calling thread, without a scene.
    static Game::SplatDecalPool* Pool(int32_t count, int32_t spare)
    {
        Game::SplatDecalPool* pool = xentra_new<Game::SplatDecalPool>();
        pool->Ctor();
        pool->spareCount = spare;
        pool->alignToNormal = false;
        pool->decals = Game::NewArray<SplatDecal*>(count);
        for (int32_t i = 0; i < count; ++i)
            pool->decals.At(i) = SplatDecal::New(false, 0.1f, 0.1f, 0.1f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.3f);
        pool->vertices = Game::NewArray<Vector3>(4 * count);
        for (Game::CurvePair** curves : {&pool->appearCurve, &pool->fadeCurve, &pool->wobbleCurve})
        {
            *curves = xentra_new<Game::CurvePair>();
            (*curves)->Ctor();
        }
        pool->frameDeltaTime = 0.05f;
        return pool;
    }

    static void Stamp(Game::SplatDecalPool* pool)
    {
        pool->SpawnDecal(nullptr, 0, Vector3{1.0f, 2.0f, 0.0f}, Vector3{0.0f, 1.0f, 0.0f}, 1.0f);
    }

    // Such a pool with every mark stamped and stepped until all rest.
    static Game::SplatDecalPool* RestingPool(int32_t count, int32_t spare)
    {
        Game::SplatDecalPool* pool = Pool(count, spare);
        for (int32_t i = 0; i < count; ++i)
            Stamp(pool);
        for (int step = 0; step < 3; ++step)
            pool->RunSimulation();
        return pool;
    }
};

TEST_F(SplatDecalTest, AppearsUntilItsTimerGoesBelowZeroAndWobblesUntilTheAmountIsSpent)
{
    ASSERT_EQ("", RaisedBy([] {
                  SplatDecal* d = Spawned();
                  EXPECT_FLOAT_EQ(2.0f, d->position.y);
                  // Four steps of 0.1 leave the timer at about 0 (not below):
                  // still appearing; the fifth rests.
                  for (int i = 0; i < 4; ++i)
                      EXPECT_TRUE(d->Tick(0.1f));
                  EXPECT_EQ(SplatDecal::kAppearing, d->state) << d->appearTimer;
                  d->Tick(0.1f);
                  EXPECT_EQ(SplatDecal::kResting, d->state);
                  // A wobble of 0.05 decays by 10 a second: over after more
                  // than 0.005 s; the phase keeps its last value.
                  d->Wobble(0.05f);
                  d->Tick(0.004f);
                  EXPECT_TRUE(d->wobbling);
                  d->Tick(0.002f);
                  EXPECT_FALSE(d->wobbling);
                  const float phase = d->wobblePhase;
                  EXPECT_NEAR(0.05f * 0.004f + (0.05f - 0.04f) * 0.002f, phase, 1e-6f);
                  d->Tick(0.1f);
                  EXPECT_FLOAT_EQ(phase, d->wobblePhase);
                  // An inactive mark does not advance.
                  d->Reset();
                  EXPECT_FALSE(d->Tick(0.1f));
              }));
}

TEST_F(SplatDecalTest, APickedUpMarkArrivesAtItsTargetAsTheFadeEnds)
{
    ASSERT_EQ("", RaisedBy([] {
                  SplatDecal* d = Spawned();
                  d->attached = true;
                  d->targetSnapshot->valid = true;
                  d->targetSnapshot->position = Vector3{4.0f, 6.0f, 0.0f};
                  d->StartFade();
                  const Vector3 goal = d->targetSnapshot->position + d->jitter;
                  float before = 1e9f;
                  for (int i = 0; i < 5; ++i)
                  {
                      d->Tick(0.1f);
                      d->UpdateQuad(1.0f, 1.0f, 1.0f);
                      const float left = std::hypot(d->position.x - goal.x, d->position.y - goal.y);
                      EXPECT_LT(left, before) << i;
                      before = left;
                  }
                  EXPECT_NEAR(goal.x, d->position.x, 1e-4f);
                  EXPECT_NEAR(goal.y, d->position.y, 1e-4f);
              }));
}

TEST_F(SplatDecalTest, ARecycledMarkIsParkedOutOfView)
{
    ASSERT_EQ("", RaisedBy([] {
                  SplatDecal* d = Spawned();
                  d->UpdateQuad(0.2f, 0.2f, 1.0f);
                  EXPECT_NEAR(2.1f, d->corners.At(0).y, 1e-5f);
                  d->Reset();
                  d->UpdateQuad(0.2f, 0.2f, 1.0f);
                  for (int i = 0; i < 4; ++i)
                      EXPECT_NEAR(-1000.0f, d->corners.At(i).y, 0.11f) << i;
                  EXPECT_TRUE(d->verticesChanged);
              }));
}

TEST_F(SplatDecalTest, AMarkOnASurfaceTurnedAQuarterTurnsWithItAndKeepsItsPlace)
{
    ASSERT_EQ("", RaisedBy([] {
                  SplatDecal* d = Spawned();
                  // On a surface at the origin: the mark sits 1 along its x.
                  d->followsSurface = true;
                  d->localPosition = Vector3{1.0f, 0.0f, 0.0f};
                  d->surfaceRotationAtSpawn = Quaternion::get_identity();
                  d->rotationAtSpawn = Quaternion::get_identity();
                  const Quaternion quarter = Quaternion::Euler(0.0f, 0.0f, 90.0f);
                  d->surfaceSnapshot->valid = true;
                  d->surfaceSnapshot->rotation = quarter;
                  d->surfaceSnapshot->localToWorld = VelmoEngine::Matrix4x4::TRS(Vector3{}, quarter, Vector3{1.0f, 1.0f, 1.0f});
                  d->UpdateQuad(1.0f, 1.0f, 1.0f);
                  EXPECT_NEAR(0.0f, d->position.x, 1e-5f);
                  EXPECT_NEAR(1.0f, d->position.y, 1e-5f);
                  EXPECT_NEAR(90.0f, Quaternion::Angle(Quaternion::get_identity(), d->rotation), 1e-3f);
                  // The quad's first corner (-0.5, 0.5) turned a quarter.
                  EXPECT_NEAR(-0.5f, d->corners.At(0).x, 1e-5f);
                  EXPECT_NEAR(1.0f - 0.5f, d->corners.At(0).y, 1e-5f);
              }));
}

// The quad's transform is exactly what Matrix4x4.TRS gives for the mark's
// place, turn and size, and its corners are the base corners through it.
TEST_F(SplatDecalTest, AQuadsTransformIsTheEnginesTranslationRotationScale)
{
    ASSERT_EQ("", RaisedBy([] {
                  for (const Quaternion turn : {Quaternion::get_identity(), Quaternion::Euler(10.0f, -35.0f, 123.0f),
                                                Quaternion::FromToRotation(Vector3{0.0f, 1.0f, 0.0f}, Vector3{0.3f, -0.2f, -0.9f})})
                  {
                      SplatDecal* d = Spawned();
                      d->rotation = turn;
                      d->sizeMultiplier = 1.7f;
                      d->offset = VelmoEngine::Vector2{0.25f, -0.5f};
                      d->UpdateQuad(0.3f, 0.45f, 1.0f);
                      VelmoEngine::Matrix4x4 expected = VelmoEngine::Matrix4x4::TRS(
                          Vector3{1.25f, 1.5f, 0.0f}, turn, Vector3{0.3f * 1.7f, 0.45f * 1.7f, 1.7f});
                      const float* got = &d->trs.m00;
                      const float* want = &expected.m00;
                      for (int k = 0; k < 16; ++k)
                          EXPECT_EQ(want[k], got[k]) << k;
                      for (int32_t i = 0; i < 4; ++i)
                      {
                          const Vector3 corner = expected.MultiplyPoint3x4(d->baseCorners.At(i));
                          EXPECT_EQ(corner.x, d->corners.At(i).x) << i;
                          EXPECT_EQ(corner.y, d->corners.At(i).y) << i;
                          EXPECT_EQ(corner.z, d->corners.At(i).z) << i;
                      }
                  }
              }));
}

// The quad's transform and corners written out one float at a time, term
// by term: the form the mark's step must match to the bit.
struct ScalarQuad
{
    float trs[16];
    Vector3 corners[4];
};

ScalarQuad ScalarPlaced(Vector3 p, Quaternion q, Vector3 s, const Vector3 (&base)[4])
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float m00 = (1.0f - 2.0f * (y * y + z * z)) * s.x, m10 = 2.0f * (x * y + w * z) * s.x, m20 = 2.0f * (x * z - w * y) * s.x;
    const float m01 = 2.0f * (x * y - w * z) * s.y, m11 = (1.0f - 2.0f * (x * x + z * z)) * s.y, m21 = 2.0f * (y * z + w * x) * s.y;
    const float m02 = 2.0f * (x * z + w * y) * s.z, m12 = 2.0f * (y * z - w * x) * s.z, m22 = (1.0f - 2.0f * (x * x + y * y)) * s.z;
    ScalarQuad out{{m00, m10, m20, 0.0f, m01, m11, m21, 0.0f, m02, m12, m22, 0.0f, p.x, p.y, p.z, 1.0f}, {}};
    for (int i = 0; i < 4; ++i)
    {
        const Vector3 b = base[i];
        out.corners[i] = Vector3{m00 * b.x + m01 * b.y + m02 * b.z + p.x, m10 * b.x + m11 * b.y + m12 * b.z + p.y,
                                 m20 * b.x + m21 * b.y + m22 * b.z + p.z};
    }
    return out;
}

uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

TEST_F(SplatDecalTest, AQuadsCornersAndTransformAreTheScalarFormsToTheBit)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        Vector3 at;
        Quaternion turn;
        Vector3 size;
        float cornerDepth;
    };
    const Case cases[] = {
        {{1.0f, 2.0f, 0.0f}, Quaternion::get_identity(), {0.3f, 0.45f, 1.0f}, 0.0f},
        {{-3.5f, 0.125f, 0.0f}, Quaternion::Euler(10.0f, -35.0f, 123.0f), {0.07f, 0.07f, 1.0f}, 0.25f},
        {{0.0f, -0.0f, 0.0f}, Quaternion{-0.0f, 0.0f, -0.0f, -1.0f}, {-0.0f, 0.2f, -1.0f}, -0.0f},
        {{1e30f, -1e-30f, 0.0f}, Quaternion{0.5f, -0.5f, 0.5f, 0.5f}, {-2.0f, 1e20f, 1e-20f}, 3.0f},
        {{0.5f, 0.5f, 0.0f}, Quaternion{0.0f, 0.0f, 0.7071068f, 0.7071068f}, {inf, -inf, 1.0f}, 0.0f},
        {{nan, 1.0f, 0.0f}, Quaternion{nan, 0.0f, 0.0f, 1.0f}, {1.0f, nan, -inf}, nan},
    };
    ASSERT_EQ("", RaisedBy([&] {
                  for (size_t c = 0; c < std::size(cases); ++c)
                  {
                      const Case& k = cases[c];
                      SplatDecal* d = Spawned();
                      d->position = VelmoEngine::Vector2{k.at.x, k.at.y};
                      d->offset = VelmoEngine::Vector2{};
                      d->rotation = k.turn;
                      d->sizeMultiplier = 1.0f;
                      Vector3 base[4];
                      for (int32_t i = 0; i < 4; ++i)
                      {
                          d->baseCorners.At(i).z = k.cornerDepth * static_cast<float>(i - 1);
                          base[i] = d->baseCorners.At(i);
                      }
                      d->UpdateQuad(k.size.x, k.size.y, k.size.z);
                      const ScalarQuad want = ScalarPlaced(Vector3{k.at.x + 0.0f, k.at.y + 0.0f, 0.0f}, k.turn, k.size, base);
                      const float* got = &d->trs.m00;
                      for (int j = 0; j < 16; ++j)
                          EXPECT_EQ(Bits(want.trs[j]), Bits(got[j])) << "case " << c << ", entry " << j;
                      for (int32_t i = 0; i < 4; ++i)
                      {
                          const Vector3 corner = d->corners.At(i);
                          EXPECT_EQ(Bits(want.corners[i].x), Bits(corner.x)) << "case " << c << ", corner " << i;
                          EXPECT_EQ(Bits(want.corners[i].y), Bits(corner.y)) << "case " << c << ", corner " << i;
                          EXPECT_EQ(Bits(want.corners[i].z), Bits(corner.z)) << "case " << c << ", corner " << i;
                      }
                  }
              }));
}

// A pool of three stepped on the calling thread: a point armed while no mark
// rests waits for one; a mark recycled in a step is parked and its index is
// stamped again before the turn moves on; while a scene loads nothing steps.
TEST_F(SplatDecalTest, APoolReusesARecycledMarkFirstAndAPointWaitsForARestingMark)
{
    ASSERT_EQ("", RaisedBy([] {
                  Game::SplatDecalPool* pool = Pool(3, 0);
                  SplatDecal* first = pool->decals.At(0);
                  Stamp(pool);
                  EXPECT_EQ(1, pool->nextIndex);
                  pool->SetPushPoint(first->position.x, first->position.y, 1.0f);
                  // Steps of 0.05 against an appearance of 0.1: resting on the third.
                  for (int step = 0; step < 2; ++step)
                  {
                      pool->RunSimulation();
                      EXPECT_TRUE(first->IsAppearing()) << step;
                      EXPECT_TRUE(pool->pushPoint->armed) << step;
                  }
                  pool->RunSimulation();
                  EXPECT_TRUE(first->IsResting());
                  EXPECT_FALSE(pool->pushPoint->armed);
                  EXPECT_TRUE(first->wobbling);
                  EXPECT_NEAR(1.0f, first->wobbleAmount, 1e-6f);

                  first->StartFade();
                  for (int step = 0; step < 3; ++step)
                      pool->RunSimulation();
                  EXPECT_TRUE(first->IsInactive());
                  EXPECT_FLOAT_EQ(-1000.0f, first->position.y);
                  EXPECT_NEAR(-1000.0f, pool->vertices.At(0).y, 0.06f);
                  ASSERT_EQ(1, pool->freeIndices.Count());
                  Stamp(pool);
                  EXPECT_TRUE(first->IsAppearing());
                  EXPECT_EQ(1, pool->nextIndex);
                  EXPECT_EQ(0, pool->freeIndices.Count());
                  Stamp(pool);
                  EXPECT_TRUE(pool->decals.At(1)->IsAppearing());
                  EXPECT_EQ(2, pool->nextIndex);

                  pool->loadingAtStep = true;
                  const float timer = first->appearTimer;
                  pool->RunSimulation();
                  EXPECT_FLOAT_EQ(timer, first->appearTimer);
                  EXPECT_TRUE(pool->IsSimulationDone());
                  EXPECT_EQ(nullptr, pool->stepFailure);
              }));
}

// A crowded pool fades its oldest resting mark at each stamp; a mark that is
// no longer resting is left alone: the stamp that took over the oldest by
// turn keeps its new mark, and an oldest that faded away stays parked (a
// revived one would come back into the free list a second time).
TEST_F(SplatDecalTest, TheCrowdingRuleFadesOnlyAMarkStillResting)
{
    ASSERT_EQ("", RaisedBy([] {
                  Game::SplatDecalPool* full = RestingPool(3, 1);
                  ASSERT_EQ(3, full->aliveCount);
                  ASSERT_EQ(0, full->oldestIndex);
                  Stamp(full);
                  EXPECT_EQ(1, full->nextIndex);
                  EXPECT_TRUE(full->decals.At(0)->IsAppearing()) << full->decals.At(0)->state;

                  Game::SplatDecalPool* pool = RestingPool(4, 2);
                  ASSERT_EQ(0, pool->oldestIndex);
                  // None rests any more: the second mark goes first, then the
                  // oldest, while the last two fade slowly.
                  const float fades[4] = {0.08f, 0.02f, 1.0f, 1.0f};
                  for (int32_t i = 0; i < 4; ++i)
                  {
                      pool->decals.At(i)->StartFade();
                      pool->decals.At(i)->fadeTimer = fades[i];
                  }
                  pool->RunSimulation();
                  pool->RunSimulation();
                  ASSERT_EQ(2, pool->freeIndices.Count());
                  ASSERT_EQ(3, pool->aliveCount);
                  ASSERT_EQ(0, pool->oldestIndex);
                  Stamp(pool);
                  EXPECT_TRUE(pool->decals.At(1)->IsAppearing());
                  EXPECT_TRUE(pool->decals.At(0)->IsInactive()) << pool->decals.At(0)->state;
                  for (int step = 0; step < 4; ++step)
                      pool->RunSimulation();
                  EXPECT_EQ(1, pool->freeIndices.Count());
              }));
}

TEST(ParticleSplashDecals, TheSplashSpeedIsTheSquaredHitSpeedScaledAndCapped)
{
    EXPECT_FLOAT_EQ(3.0f, Game::ParticleSplashDecals::SplashSpeed(Vector3{0.0f, -10.0f, 0.0f}));
    EXPECT_FLOAT_EQ(6.0f, Game::ParticleSplashDecals::SplashSpeed(Vector3{0.0f, 20.0f, 0.0f}));
}
} // namespace
