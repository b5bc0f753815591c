// Sheet frames, trail points, the choice of light carriers and the
// collection of sub-emitters, on particle arrays.

#include "Runtime/GameCode/GameObjectUtility.h"
#include "tests/ParticleSystem/ParticleTestSupport.h"

namespace
{
// Fixture with one fresh system per test. Aged() fills that system's own particle arrays and
// Frames() evaluates them through the system's UV module, so a test sets the module up, ages the
// particles and then reads the frames.
class FramesTest : public ParticleTest
{
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        m_System = &MakeSystem();
    }
    // The count is rounded up to a multiple of four: five ages make (5 + 3) & ~3 = 8 particles,
    // the last three at age 0. Seeds depend on the index alone, so random choices repeat from call
    // to call. The returned arrays belong to the system, and later writes to them show up in the
    // next Frames().
    ParticleArrays& Aged(std::initializer_list<float> ages)
    {
        ParticleArrays& ps = m_System->GetParticles();
        ps.Reserve(32);
        ps.Resize((ages.size() + 3) & ~size_t(3));
        size_t i = 0;
        for (size_t k = 0; k < ps.GetParticleCount(); ++k)
        {
            ps.agePercent[k] = 0.0f;
            ps.randomSeed[k] = uint32_t(31 * k + 5);
        }
        for (float a : ages)
            ps.agePercent[i++] = a;
        return ps;
    }
    std::vector<float> Frames(size_t n)
    {
        // Slots start at -1, a value outside the sheet, so one left unwritten fails a check for
        // values of at least 0. The vector has the padded length, while n goes to the evaluator
        // unrounded.
        std::vector<float> out((n + 3) & ~size_t(3), -1.0f);
        m_System->GetModules().uv.EvaluateFrames(m_System->GetParticles(), out.data(), n);
        return out;
    }
    ParticleSystem* m_System = nullptr;
};
} // namespace

TEST_F(FramesTest, FrameValuesFollowTheAgeCyclesAndStart)
{
    UVModule& uv = m_System->GetModules().uv;
    Aged({0.0f, 50.0f, 100.0f, 75.0f, 10.0f});
    std::vector<float> f = Frames(5);
    EXPECT_EQ(8u, f.size());
    EXPECT_NEAR(0.0f, f[0], 1e-6f);
    // The untouched curve ramps to 0.9999 rather than 1, so a particle at the end of its life
    // shows the last frame instead of wrapping to the first. Half way, that is 0.5 * 0.9999.
    EXPECT_NEAR(0.49995f, f[1], 1e-5f);
    EXPECT_NEAR(0.9999f, f[2], 1e-5f);
    for (float v : f)
        EXPECT_GE(v, 0.0f); // padding written too
    uv.cycles = 2.0f;
    // At age 75 the ramp gives 0.749925; two cycles make 1.49985, and the whole part drops out.
    EXPECT_NEAR(0.49985f, Frames(5)[3], 1e-4f);
    // Constants: computed once for everyone.
    uv.cycles = 1.0f;
    // 0.75 + 0.5 = 1.25, which wraps to 0.25 whatever the age.
    uv.frameOverTime.Reset(kCurveFixedValue, 0.75f);
    uv.startFrame.Reset(kCurveFixedValue, 0.5f);
    for (float v : Frames(5))
        EXPECT_NEAR(0.25f, v, 1e-6f);
    // A start below 0 wraps into the sheet.
    uv.frameOverTime.Reset(kCurveFixedValue, 0.0f);
    uv.startFrame.Reset(kCurveScaledCurve, 1.0f);
    // Two equal keys hold the curve at -0.25 for any time, so the result is 1 - 0.25 = 0.75.
    AnimationCurve::Keyframe keys[2] = {AnimationCurve::Keyframe(0.0f, -0.25f), AnimationCurve::Keyframe(1.0f, -0.25f)};
    uv.startFrame.EnsureMaxCurve().Assign(keys, keys + 2);
    uv.startFrame.UpdateOptimized();
    EXPECT_NEAR(0.75f, Frames(5)[1], 1e-5f);
}

TEST_F(FramesTest, SingleRowsAndTheirClamps)
{
    UVModule& uv = m_System->GetModules().uv;
    uv.tilesX = uv.tilesY = 4;
    uv.animationType = kUVSingleRow;
    uv.randomRow = false;
    uv.rowIndex = 2;
    uv.frameOverTime.Reset(kCurveFixedValue, 0.5f);
    Aged({10.0f, 20.0f});
    // Each of the four rows spans a quarter of the range: row 2 starts at 0.5, and half way along
    // it adds 0.5 / 4.
    EXPECT_NEAR(0.625f, Frames(2)[0], 1e-6f);
    // Rows past the end evaluate as row 3 and negative ones as row 0. Evaluation clamps a copy, so
    // the stored index keeps its value; CheckConsistency() below is what writes the clamped one
    // back.
    uv.rowIndex = 9;
    EXPECT_NEAR(0.75f + 0.125f, Frames(2)[1], 1e-6f);
    uv.rowIndex = -1;
    EXPECT_NEAR(0.125f, Frames(2)[1], 1e-6f);
    EXPECT_EQ(-1, uv.rowIndex);
    // Random rows: a particle stays inside its row.
    uv.randomRow = true;
    uv.frameOverTime.Reset(kCurveScaledCurve, 0.9999f);
    ParticleArrays& ps = Aged({0.0f, 30.0f, 60.0f, 99.0f});
    const std::vector<float> a = Frames(4);
    for (size_t i = 0; i < 4; ++i)
    {
        // Multiplying by the row count and rounding down recovers the row. Changing just the age
        // keeps the seed, so the row must stay the same while the place within it moves.
        const float row = std::floor(a[i] * 4.0f);
        ps.agePercent[i] = 50.0f;
        EXPECT_EQ(row, std::floor(Frames(4)[i] * 4.0f));
    }
    // The consistency check keeps rowIndex within the rows.
    uv.rowIndex = 7;
    uv.CheckConsistency();
    EXPECT_EQ(3, uv.rowIndex);
    // A huge cycles count still gives a frame inside the sheet.
    uv.animationType = kUVWholeSheet;
    // The four ages are 50 by now, so the frame is near 1.5e9 before it wraps. Floats of that size
    // are 128 apart and hold no fraction, hence bounds are checked and no exact value.
    uv.cycles = 3e9f;
    for (float v : Frames(4))
    {
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
    }
}

TEST_F(FramesTest, TrailsRecordExpireAndGrow)
{
    TrailModule& trail = m_System->GetModules().trail;
    trail.enabled = true;
    trail.lifetime.Reset(kCurveFixedValue, 0.5f);
    trail.minVertexDistance = 0.0f;
    ParticleArrays& ps = Aged({10.0f});
    // The inverse of a 4 s life. The trail's lifetime is a share of it: 0.5 * 4 = 2 s.
    ps.invStartLifetime[0] = 0.25f;
    ps.EnableHistoryRing();
    for (int c = 0; c < 3; ++c)
        ps.position[c][0] = 0.0f;
    ParticleSystemUpdateData data;
    data.Init(*m_System);
    // The first point at once; a particle at rest adds none.
    trail.Update(data, ps, 0, 0.5f);
    EXPECT_EQ(1u, ps.historyRing.GetCount(0));
    trail.Update(data, ps, 0, 0.5f);
    EXPECT_EQ(1u, ps.historyRing.GetCount(0));
    // Moving each step: the ring doubles (4, 8, 16) and keeps its order.
    for (int step = 1; step <= 9; ++step)
    {
        ps.position[0][0] = float(step);
        trail.Update(data, ps, 0, 0.1f);
    }
    // One point at rest and nine from the moves make ten, more than a ring of 8 can hold. Entry 0
    // is the oldest, so entry k is the point recorded at x = k.
    EXPECT_EQ(16u, ps.historyRing.GetMaximum());
    EXPECT_EQ(10u, ps.historyRing.GetCount(0));
    for (uint64_t k = 1; k < 10; ++k)
        EXPECT_EQ(float(k), ps.historyRing.GetEntry(0, k).x);
    // The lifetime is half of a 4 s life: points older than 2 s drop.
    trail.Update(data, ps, 0, 1.5f);
    EXPECT_LT(ps.historyRing.GetCount(0), 10u);
    EXPECT_GT(ps.historyRing.GetCount(0), 0u);
    // A dead particle records nothing; ratio 0 selects no particle.
    ps.agePercent[0] = 100.0f;
    // The move is large enough for a living particle to record a point, and the zero time step
    // below keeps old points from expiring, so an equal count means nothing was added.
    ps.position[0][0] = 50.0f;
    const uint64_t before = ps.historyRing.GetCount(0);
    trail.Update(data, ps, 0, 0.0f);
    EXPECT_EQ(before, ps.historyRing.GetCount(0));
}

TEST_F(FramesTest, LightCarriersByRatio)
{
    LightsModule& lights = m_System->GetModules().lights;
    ParticleArrays& ps = Aged({0, 0, 0, 0, 0, 0, 0, 0});
    ps.EnableLightsBitset();
    lights.SeedRandom(3);
    // The generator's state before the call; a ratio of 0 must return without drawing a number.
    const uint32_t w = lights.random.w;
    lights.ratio = 0.0f;
    lights.AssignLights(ps, 0, 8);
    EXPECT_EQ(w, lights.random.w);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_FALSE(ps.lightsBitset.Test(i));
    // Evenly: every fourth birth, across batches.
    lights.randomDistribution = false;
    lights.ratio = 0.25f;
    // Each birth adds 0.25 and the fourth carries a light. The batch of three leaves 0.75 behind,
    // so index 3 completes it; a sum restarted for each batch would pick index 6 instead.
    lights.AssignLights(ps, 0, 3);
    lights.AssignLights(ps, 3, 5);
    int carriers = 0;
    for (size_t i = 0; i < 8; ++i)
        carriers += ps.lightsBitset.Test(i) ? 1 : 0;
    EXPECT_EQ(2, carriers);
    EXPECT_TRUE(ps.lightsBitset.Test(3));
    EXPECT_TRUE(ps.lightsBitset.Test(7));
    lights.randomDistribution = true;
    lights.ratio = 1.0f;
    lights.AssignLights(ps, 0, 8);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_TRUE(ps.lightsBitset.Test(i));
}

TEST_F(FramesTest, SubEmittersAreCollectedSortedAndUsable)
{
    ParticleSystem& a = MakeSystem("a");
    ParticleSystem& b = MakeSystem("b");
    // Entries are ordered by type and then by instance ID, so the expected order needs to know
    // which system has the lower one.
    ParticleSystem* lo = a.GetInstanceID() < b.GetInstanceID() ? &a : &b;
    ParticleSystem* hi = lo == &a ? &b : &a;
    SubModule& sub = m_System->GetModules().sub;
    sub.enabled = true;
    auto entry = [](ParticleSystem* s, int type, int properties = 0) {
        SubEmitterData e;
        e.emitter = PPtr<ParticleSystem>(s);
        e.type = type;
        e.properties = properties;
        return e;
    };
    sub.subEmitters.push_back(entry(lo, kSubEmitterDeath));
    sub.subEmitters.push_back(entry(hi, kSubEmitterBirth, 3));
    sub.subEmitters.push_back(entry(lo, kSubEmitterBirth, 1));
    // An exact repeat of the entry before it, which collapses into one: four entries give three
    // results. The death entry for the same system stays, as its type differs.
    sub.subEmitters.push_back(entry(lo, kSubEmitterBirth, 1));
    ParticleSystem* out[8];
    // Starting at -1 shows that each count is written, also the one that comes out as 0.
    int kinds[8], properties[8], births = -1, collisions = -1, deaths = -1;
    EXPECT_EQ(3, sub.GetSubEmitterPtrs(out, kinds, 8, properties, &births, &collisions, &deaths));
    EXPECT_EQ(lo, out[0]);
    EXPECT_EQ(hi, out[1]);
    EXPECT_EQ(lo, out[2]);
    EXPECT_EQ(kSubEmitterDeath, kinds[2]);
    // The properties move with their entry through the sort: hi was added second, with 3.
    EXPECT_EQ(3, properties[1]);
    EXPECT_EQ(2, births);
    EXPECT_EQ(0, collisions);
    EXPECT_EQ(1, deaths);
    // A child switched off is left out.
    hi->GetGameObject().SetActive(false);
    EXPECT_EQ(2, sub.GetSubEmitterPtrs(out, kinds, 8));
    EXPECT_EQ(lo, out[0]);
    // Switched back on so that the last check gets its 0 from the disabled module and not from an
    // inactive child.
    hi->GetGameObject().SetActive(true);
    // Unresolved entries count only when there are two or more.
    SubModule& other = MakeSystem("c").GetModules().sub;
    other.subEmitters.push_back(SubEmitterData());
    EXPECT_EQ(0, other.GetSubEmittersCount());
    other.subEmitters.push_back(SubEmitterData());
    EXPECT_EQ(2, other.GetSubEmittersCount());
    sub.enabled = false;
    EXPECT_EQ(0, sub.GetSubEmitterPtrs(out, kinds, 8));
}

// The counts name runs of the written order, so the core can split it: a
// stored type outside birth, collision and death joins the run it sorts
// into (before the births, or after the deaths).
TEST_F(FramesTest, SubEmitterCountsFollowTheSortedRuns)
{
    ParticleSystem& a = MakeSystem("a");
    ParticleSystem& b = MakeSystem("b");
    SubModule& sub = m_System->GetModules().sub;
    sub.enabled = true;
    struct Case
    {
        int typeA, typeB;
        int births, collisions, deaths;
    };
    // The three counts add up to the two entries in each case. A type of -1 joins the first run
    // that exists: births if there are some, else collisions, and with neither both entries count
    // as deaths.
    const Case cases[] = {
        {kSubEmitterBirth, kSubEmitterCollision, 1, 1, 0},
        {kSubEmitterCollision, kSubEmitterDeath, 0, 1, 1},
        {-1, kSubEmitterBirth, 2, 0, 0},
        {-1, kSubEmitterCollision, 0, 2, 0},
        {-1, -1, 0, 0, 2},
        {kSubEmitterBirth, 7, 1, 0, 1},
        {kSubEmitterDeath, 7, 0, 0, 2},
    };
    for (const Case& c : cases)
    {
        sub.subEmitters.clear();
        SubEmitterData e;
        e.emitter = PPtr<ParticleSystem>(&a);
        e.type = c.typeA;
        sub.subEmitters.push_back(e);
        // A second system keeps the two entries distinct when their types are equal, as in the
        // case of -1 twice; with one system they would merge and the result would be 1.
        e.emitter = PPtr<ParticleSystem>(&b);
        e.type = c.typeB;
        sub.subEmitters.push_back(e);
        ParticleSystem* out[4];
        int kinds[4], births = -1, collisions = -1, deaths = -1;
        EXPECT_EQ(2, sub.GetSubEmitterPtrs(out, kinds, 4, nullptr, &births, &collisions, &deaths));
        EXPECT_EQ(c.births, births) << c.typeA << " " << c.typeB;
        EXPECT_EQ(c.collisions, collisions) << c.typeA << " " << c.typeB;
        EXPECT_EQ(c.deaths, deaths) << c.typeA << " " << c.typeB;
    }
}
