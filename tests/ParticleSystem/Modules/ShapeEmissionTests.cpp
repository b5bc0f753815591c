// Emission from primitive shapes on particle arrays: where each kind puts
// particles and where it sends them, the arc and radius modes, the common
// last step and the procedural bounds.

#include <cmath>
#include <set>

#include "tests/ParticleSystem/ParticleTestSupport.h"

namespace
{
class ShapeTest : public ParticleTest
{
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        m_System = &MakeSystem();
        Shape().Reseed(1234);
    }
    ShapeModule& Shape() { return m_System->GetModules().shape; }
    // n particles at the origin, emitted by the shape in one call.
    ParticleArrays& Emit(size_t n, bool rotationAxis = false)
    {
        ParticleArrays& ps = m_System->GetParticles();
        ps.Reserve(64);
        ps.Resize((n + 3) & ~size_t(3));
        for (size_t i = 0; i < ps.GetParticleCount(); ++i)
            for (int k = 0; k < 3; ++k)
                ps.position[k][i] = ps.velocity[k][i] = 0.0f;
        Shape().Emit(m_System->GetState(), ps, 0.0f, 0.0f, Matrix3x3f(Matrix3x3f::kIdentity), 0, n, rotationAxis);
        return ps;
    }
    static Vector3f P(const ParticleArrays& ps, size_t i) { return Vector3f(ps.position[0][i], ps.position[1][i], ps.position[2][i]); }
    static Vector3f V(const ParticleArrays& ps, size_t i) { return Vector3f(ps.velocity[0][i], ps.velocity[1][i], ps.velocity[2][i]); }
    static float Degrees(const Vector3f& p)
    {
        float a = std::atan2(p.y, p.x) * 57.29578f;
        return a < -0.01f ? a + 360.0f : a;
    }
    ParticleSystem* m_System = nullptr;
};
} // namespace

TEST_F(ShapeTest, SpheresFillFromTheSurfaceInwards)
{
    ShapeModule& s = Shape();
    s.type = kShapeSphere;
    s.radius.value = 2.0f;
    struct Case
    {
        float thickness;
        float nearest;
    } cases[] = {{0.0f, 2.0f}, {1.0f, 2.0f * 0.2154f}};
    for (const Case& c : cases)
    {
        s.radiusThickness = c.thickness;
        ParticleArrays& ps = Emit(64);
        float lo = 10.0f, hi = 0.0f;
        for (size_t i = 0; i < 64; ++i)
        {
            const float d = Magnitude(P(ps, i));
            lo = std::min(lo, d);
            hi = std::max(hi, d);
            // Outward from the centre.
            EXPECT_NEAR(1.0f, Dot(V(ps, i), P(ps, i) / d), 1e-3f);
        }
        EXPECT_GE(lo, c.nearest - 0.01f) << c.thickness;
        EXPECT_LE(hi, 2.0f + 0.01f) << c.thickness;
        if (c.thickness == 0.0f)
        {
            EXPECT_NEAR(2.0f, lo, 0.01f);
        }
    }
    s.type = kShapeHemisphere;
    ParticleArrays& half = Emit(64);
    for (size_t i = 0; i < 64; ++i)
        EXPECT_GE(half.position[2][i], 0.0f);
}

TEST_F(ShapeTest, BoxesAndTheirShellsAndEdges)
{
    ShapeModule& s = Shape();
    s.type = kShapeBox;
    s.m_Scale = Vector3f(2, 1, 1);
    ParticleArrays& ps = Emit(64);
    float lo = 1.0f, hi = -1.0f;
    for (size_t i = 0; i < 64; ++i)
    {
        lo = std::min(lo, ps.position[0][i]);
        hi = std::max(hi, ps.position[0][i]);
        EXPECT_LE(std::fabs(ps.position[1][i]), 0.5f);
        EXPECT_LT(Magnitude(Vector3f(0, 0, 1) - V(ps, i)), 1e-6f);
    }
    EXPECT_GE(lo, -1.0f);
    EXPECT_LE(hi, 1.0f);
    EXPECT_LT(lo, -0.8f);
    EXPECT_GT(hi, 0.8f);
    s.m_Scale = Vector3f(1, 1, 1);
    for (int kind : {kShapeBoxShell, kShapeBoxEdge})
    {
        s.type = kind;
        ParticleArrays& shell = Emit(32);
        for (size_t i = 0; i < 32; ++i)
        {
            int onFace = 0;
            for (int k = 0; k < 3; ++k)
                onFace += std::fabs(std::fabs(shell.position[k][i]) - 0.5f) < 1e-6f ? 1 : 0;
            EXPECT_GE(onFace, kind == kShapeBoxShell ? 1 : 2) << kind;
        }
    }
}

TEST_F(ShapeTest, ArcsSpreadByMode)
{
    ShapeModule& s = Shape();
    s.type = kShapeCircle;
    s.radiusThickness = 0.0f;
    s.arc.mode = kShapeModeBurstSpread;
    struct Case
    {
        float arc;
        size_t n;
        std::vector<float> degrees;
    } cases[] = {{360.0f, 4, {0, 90, 180, 270}}, {180.0f, 3, {0, 90, 180}}, {360.0f, 1, {0}}};
    for (const Case& c : cases)
    {
        s.arc.value = c.arc;
        ParticleArrays& ps = Emit(c.n);
        for (size_t i = 0; i < c.n; ++i)
        {
            EXPECT_NEAR(c.degrees[i], Degrees(P(ps, i)), 0.05f) << c.arc << " #" << i;
            EXPECT_NEAR(1.0f, Magnitude(P(ps, i)), 1e-4f);
        }
    }
    // Random angles snapped to quarter turns.
    s.arc.value = 360.0f;
    s.arc.mode = kShapeModeRandom;
    s.arc.spread = 0.25f;
    ParticleArrays& ps = Emit(32);
    std::set<int> quarters;
    for (size_t i = 0; i < 32; ++i)
    {
        const float d = Degrees(P(ps, i));
        const float q = d / 90.0f;
        EXPECT_NEAR(std::round(q), q, 1e-3f);
        quarters.insert(int(std::round(q)) % 4);
    }
    EXPECT_EQ(4u, quarters.size());
    // A loop at half a turn per second: after 1 s the particles born at the
    // end of the step sit at 180 degrees.
    s.arc.spread = 0.0f;
    s.arc.mode = kShapeModeLoop;
    s.arc.speed.Reset(kCurveFixedValue, 0.5f);
    for (int i = 0; i < 4; ++i)
        s.AdvancePositions(m_System->GetSettings(), m_System->GetState(), 0.25f);
    ParticleArrays& loop = Emit(4);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(180.0f, Degrees(P(loop, i)), 0.05f);
    // An arc without length has one position in the loop and ping-pong modes.
    s.arc.value = 0.0f;
    for (int mode : {kShapeModeLoop, kShapeModePingPong})
    {
        s.arc.mode = mode;
        ParticleArrays& zero = Emit(4);
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(1.0f, zero.position[0][i], 1e-4f);
            EXPECT_TRUE(std::isfinite(zero.position[1][i]));
        }
    }
}

// Every regular step turns the loop by the arc speed, also while no
// particle lives.
TEST_F(ShapeTest, UpdatesTurnTheLoopWithoutLiveParticles)
{
    ShapeModule& s = Shape();
    s.type = kShapeCircle;
    s.arc.mode = kShapeModeLoop;
    s.arc.speed.Reset(kCurveFixedValue, 0.5f);
    m_System->GetModules().emission.enabled = false;
    m_System->Simulate(kSimulateFixedTimeStep, 1.0f);
    EXPECT_EQ(0u, m_System->GetParticleCount());
    EXPECT_NEAR(0.5f, s.arcPosition, 0.011f); // within one 0.02 s step
    EXPECT_NEAR(0.01f, s.arcPosition - s.previousArcPosition, 1e-4f);
}

// A script's Emit has no step to spread its births over: every particle
// sits at the loop's present angle, whatever the rate emission's interval
// and carry hold from the last update.
TEST_F(ShapeTest, AScriptedEmitPlacesAtTheLoopsPresentAngle)
{
    ShapeModule& s = Shape();
    s.type = kShapeCircle;
    s.radiusThickness = 0.0f;
    s.arc.mode = kShapeModeLoop;
    s.AdvancePositions(m_System->GetSettings(), m_System->GetState(), 0.25f); // a quarter turn
    m_System->GetState().emission.interval = 0.25f;
    m_System->GetState().emission.carry = 0.5f;
    m_System->Emit(4);
    const ParticleArrays& ps = m_System->GetParticles();
    ASSERT_EQ(4u, ps.GetParticleCount());
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(90.0f, Degrees(P(ps, i)), 0.05f) << i;
}

TEST_F(ShapeTest, EdgesConesAndLegacyKinds)
{
    ShapeModule& s = Shape();
    s.type = kShapeSingleSidedEdge;
    s.radius.value = 2.0f;
    s.radius.mode = kShapeModeBurstSpread;
    ParticleArrays& edge = Emit(3);
    const float xs[3] = {-2.0f, 0.0f, 2.0f};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(xs[i], edge.position[0][i], 1e-5f);
        EXPECT_LT(Magnitude(Vector3f(0, 1, 0) - V(edge, i)), 1e-6f);
    }
    // A cone of angle 0 sends everything along +z; its rim leaves at the
    // angle.
    s.type = kShapeCone;
    s.radius.value = 1.0f;
    s.angle = 0.0f;
    ParticleArrays& straight = Emit(8);
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_NEAR(1.0f, straight.velocity[2][i], 1e-5f);
        EXPECT_EQ(0.0f, straight.position[2][i]);
    }
    s.angle = 30.0f;
    s.radiusThickness = 0.0f;
    ParticleArrays& rim = Emit(8);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NEAR(std::cos(30.0f * 0.017453292f), rim.velocity[2][i], 1e-3f);
    // Older kinds emit nothing.
    s.type = kShapeConeShell;
    ParticleArrays& legacy = Emit(4);
    EXPECT_EQ(Vector3f(0, 0, 0), P(legacy, 0));
}

TEST_F(ShapeTest, TheLastStepTurnsSpherisesAndFindsTheAxis)
{
    ShapeModule& s = Shape();
    m_System->GetParticles().EnableAxisOfRotation();
    // Straight along +z from the centre: the rotation axis is (0, 1, 0).
    s.type = kShapeCone;
    s.angle = 0.0f;
    s.radius.value = 0.01f;
    ParticleArrays& ps = Emit(4, true);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(Vector3f(0, 1, 0), Vector3f(ps.rotationAxis[0][i], ps.rotationAxis[1][i], ps.rotationAxis[2][i]));
    // Spherised directions point through the shape-space position.
    s.type = kShapeBox;
    s.sphericalDirectionAmount = 1.0f;
    ParticleArrays& out = Emit(16);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(1.0f, Dot(V(out, i), Normalize(P(out, i))), 1e-3f);
    // The shape's rotation turns positions and directions.
    s.sphericalDirectionAmount = 0.0f;
    s.m_Rotation = Vector3f(0, 90, 0);
    ParticleArrays& turned = Emit(4);
    EXPECT_NEAR(1.0f, turned.velocity[0][0], 1e-4f);
    // Alignment to the direction: the default direction adds (0, pi).
    s.m_Rotation = Vector3f(0, 0, 0);
    s.alignToDirection = true;
    m_System->GetParticles().Enable3DRotation();
    ParticleArrays& aligned = Emit(4);
    EXPECT_NEAR(0.0f, aligned.rotation[0][0], 1e-5f);
    EXPECT_NEAR(3.1415927f, aligned.rotation[1][0], 1e-4f);
}

TEST_F(ShapeTest, ProceduralBoundsGrowByTheTravel)
{
    ShapeModule& s = Shape();
    s.type = kShapeSphere;
    s.radius.value = 2.0f;
    Vector3f lo(0, 0, 0), hi(0, 0, 0);
    float dmin = 1.0f, dmax = 3.0f;
    s.CalculateProceduralBounds(lo, hi, Vector3f(1, 1, 2), dmin, dmax);
    EXPECT_EQ(Vector3f(-5, -5, -7), lo);
    EXPECT_EQ(Vector3f(5, 5, 7), hi);
    s.type = kShapeBox;
    lo = hi = Vector3f(0, 0, 0);
    s.CalculateProceduralBounds(lo, hi, Vector3f(1, 1, 1), dmin, dmax);
    EXPECT_EQ(Vector3f(-0.5f, -0.5f, -0.5f), lo);
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 3.5f), hi);
    // An older kind is unbounded whenever particles travel.
    s.type = kShapeConeShell;
    s.CalculateProceduralBounds(lo, hi, Vector3f(1, 1, 1), dmin, dmax);
    EXPECT_TRUE(std::isinf(lo.x));
}
