// Noise: the gradient-noise derivatives, the batches of an update, and the
// curl field moving, turning and scaling particles.

#include <cmath>

#include "tests/ParticleSystem/ParticleTestSupport.h"
#include "tests/Support/LogCapture.h"

using simd::float4;

TEST(ParticleNoise, LatticeDerivatives)
{
    const float4 f(1.0f);
    // At lattice points each derivative is the corner's gradient.
    const NoiseDerivatives d1 = GradientNoiseDerivatives1D(float4(0.0f, 1.0f, 2.0f, 3.0f), f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(2.0f, std::fabs(d1.d1[i]));
    const NoiseDerivatives d2 = GradientNoiseDerivatives2D(float4(0.0f), float4(0.0f), float4(0.5f));
    const float x = d2.d1[0] / (1.4142135f * 0.5f), y = d2.d2[0] / (1.4142135f * 0.5f);
    EXPECT_NEAR(1.0f, x * x + y * y, 1e-5f);
    const NoiseDerivatives d3 = GradientNoiseDerivatives3D(float4(0.0f), float4(0.0f), float4(0.0f), float4(2.0f));
    EXPECT_TRUE(std::fabs(d3.d1[0]) == 0.0f || std::fabs(d3.d1[0]) == 2.0f);
    EXPECT_TRUE(std::fabs(d3.d2[0]) == 0.0f || std::fabs(d3.d2[0]) == 2.0f);
    // The field repeats every 256 cells; -0.25 lies in cell -1 (index 255).
    const float4 p(-0.25f, 3.3f, 17.7f, 101.01f);
    const NoiseDerivatives a = GradientNoiseDerivatives3D(p, p * float4(0.5f), p * float4(0.25f), f);
    const NoiseDerivatives b = GradientNoiseDerivatives3D(p + float4(256.0f), p * float4(0.5f) + float4(256.0f), p * float4(0.25f) + float4(256.0f), f);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(a.d1[i], b.d1[i], 1e-3f);
        EXPECT_NEAR(a.d2[i], b.d2[i], 1e-3f);
    }
    const NoiseDerivatives c = GradientNoiseDerivatives1D(float4(-0.25f), f), e = GradientNoiseDerivatives1D(float4(255.75f), f);
    EXPECT_NEAR(c.d1[0], e.d1[0], 1e-4f);
    // Two octaves (0.5, 2): (s(f) + 0.5 s(2f)) / 1.5.
    const float4 pts[3] = {p, p * float4(0.5f), p * float4(0.25f)};
    const NoiseDerivatives two = FractalNoiseDerivatives(3, pts, f, 2, 2.0f, 0.5f);
    const NoiseDerivatives s1 = GradientNoiseDerivatives3D(pts[0], pts[1], pts[2], f), s2 = GradientNoiseDerivatives3D(pts[0], pts[1], pts[2], float4(2.0f));
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR((s1.d1[i] + 0.5f * s2.d1[i]) / 1.5f, two.d1[i], 1e-5f);
}

// At a lattice point each derivative is its corner's gradient, picked by the
// permutation: the cases reach only the entries the permutation is known by
// here (it begins 151, 160, 137, 91, 90, 15, 131, 13, ends 215, 61, 156,
// 180 and repeats from 256), and so pin those entries and the tables of
// gradients.
TEST(ParticleNoise, LatticeGradientsComeFromThePermutationAndTheGradientTables)
{
    const float4 one(1.0f);
    // 1-D: +1 for an even permutation value, -1 for an odd one, times 2f.
    const struct
    {
        float x, d1;
    } line[] = {{0, -2}, {1, 2}, {2, -2}, {3, -2}, {4, 2}, {5, -2}, {6, -2}, {7, -2},
                {252, -2}, {253, -2}, {254, 2}, {255, 2}, {259, -2}, {-4, -2}};
    for (const auto& c : line)
        EXPECT_EQ(c.d1, GradientNoiseDerivatives1D(float4(c.x), one).d1[0]) << c.x;

    // 2-D at (0, J): gradient P[151 + J] & 7, times the square root of 2.
    const float h = 0.70710677f;
    const struct
    {
        float y, gx, gy;
    } plane[] = {{101, -h, -h}, {102, -h, h}, {103, h, h}, {105, -h, -h}, {106, 1, 0}, {107, -1, 0}, {108, 0, -1}, {109, 0, 1}};
    for (const auto& c : plane)
    {
        const NoiseDerivatives d = GradientNoiseDerivatives2D(float4(0.0f), float4(c.y), one);
        EXPECT_NEAR(1.4142135f * c.gx, d.d1[0], 1e-6f) << c.y;
        EXPECT_NEAR(1.4142135f * c.gy, d.d2[0], 1e-6f) << c.y;
    }
    // (1, 95): P[160 + 95] = 180, gradient 4.
    const NoiseDerivatives d = GradientNoiseDerivatives2D(one, float4(95.0f), one);
    EXPECT_NEAR(1.0f, d.d1[0], 1e-6f);
    EXPECT_NEAR(1.0f, d.d2[0], 1e-6f);

    // 3-D at (0, 101, K): A = 252, P[A] = 215, gradient P[215 + K] & 15; its
    // x and y, times f (2 here).
    const struct
    {
        float z, gx, gy;
    } space[] = {{37, -1, 0}, {38, -1, 1}, {39, 1, 1}, {40, 1, 0}, {41, -1, 0}, {42, 1, 1},
                 {43, 0, -1}, {44, 0, -1}, {45, 0, 1}, {46, 0, -1}, {47, -1, -1}, {48, -1, 1}};
    for (const auto& c : space)
    {
        const NoiseDerivatives g = GradientNoiseDerivatives3D(float4(0.0f), float4(50.5f), float4(c.z * 0.5f), float4(2.0f));
        EXPECT_EQ(2.0f * c.gx, g.d1[0]) << c.z;
        EXPECT_EQ(2.0f * c.gy, g.d2[0]) << c.z;
    }
}

TEST(ParticleNoise, DerivativesMatchCentralDifferencesOfTheirIntegral)
{
    // d1 is the slope of the 1-D noise times 2f: integrating it across a
    // cell from a lattice point (where the noise is 0) returns to 0.
    const float f = 1.0f;
    double sum = 0.0;
    const int n = 2000;
    for (int k = 0; k < n; ++k)
    {
        const float x = 7.0f + (float(k) + 0.5f) / float(n);
        sum += double(GradientNoiseDerivatives1D(float4(x), float4(f)).d1[0]) / (2.0 * f) / double(n);
    }
    EXPECT_NEAR(0.0, sum, 1e-4);
}

TEST(ParticleNoise, BatchLayout)
{
    struct Case
    {
        int64_t n;
        int count, stride, last;
    } cases[] = {{500, 1, 500, 500}, {501, 2, 252, 249}, {1001, 3, 336, 329}, {62001, 125, 500, 1}, {0, 0, 0, 0}, {-3, 0, 0, 0}};
    for (const Case& c : cases)
    {
        int stride = -1;
        EXPECT_EQ(c.count, NoiseBatchLayout(c.n, stride)) << c.n;
        EXPECT_EQ(c.stride, stride) << c.n;
        if (c.count > 0)
        {
            EXPECT_EQ(c.last, int(c.n - int64_t(c.count - 1) * stride)) << c.n;
        }
    }
}

namespace
{
class NoiseTest : public ParticleTest
{
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        m_System = &MakeSystem();
        m_Data.Init(*m_System);
        m_System->GetModules().noise.enabled = true;
    }
    ParticleArrays& Grid(size_t n, float spacing)
    {
        ParticleArrays& ps = m_System->GetParticles();
        ps.Reserve(n + 32);
        ps.Resize(n);
        ps.EnableNoiseChannelB();
        for (size_t i = 0; i < n; ++i)
        {
            ps.position[0][i] = 0.37f + spacing * float(i % 7);
            ps.position[1][i] = 1.91f + spacing * float((i / 7) % 7);
            ps.position[2][i] = -2.3f + spacing * float(i / 49);
            ps.agePercent[i] = 10.0f;
            ps.invStartLifetime[i] = 0.2f;
            ps.randomSeed[i] = uint32_t(i);
            ps.rotation[2][i] = 0.0f;
            ps.size[0][i] = 1.0f;
            ps.color[i] = 0xFFFFFFFFu;
            for (int c = 0; c < 3; ++c)
                ps.moduleVelocity[c][i] = ps.velocity[c][i] = 0.0f;
        }
        return ps;
    }
    Vector3f Noise(const ParticleArrays& ps, size_t i) const { return Vector3f(ps.lastNoise[0][i], ps.lastNoise[1][i], ps.lastNoise[2][i]); }
    ParticleSystem* m_System = nullptr;
    ParticleSystemUpdateData m_Data;
};
} // namespace

TEST_F(NoiseTest, TheCurlFieldMovesParticlesWithoutDivergence)
{
    NoiseModule& m = m_System->GetModules().noise;
    for (int quality = 0; quality < 3; ++quality)
        for (int octaves : {1, 3})
        {
            m.quality = quality;
            m.octaves = octaves;
            // Central differences around one point, in all three axes.
            const float h = 0.001f;
            ParticleArrays& ps = Grid(8, 0.0f);
            const float dx[6][3] = {{h, 0, 0}, {-h, 0, 0}, {0, h, 0}, {0, -h, 0}, {0, 0, h}, {0, 0, -h}};
            for (size_t i = 0; i < 6; ++i)
                for (int c = 0; c < 3; ++c)
                    ps.position[c][i] += dx[i][c];
            m.Update(m_Data, ps, 0, 8, float4(0.1f), false, 0.0f);
            const float div = (ps.lastNoise[0][0] - ps.lastNoise[0][1] + ps.lastNoise[1][2] - ps.lastNoise[1][3] + ps.lastNoise[2][4] -
                               ps.lastNoise[2][5]) /
                              (2.0f * h);
            const float scale = Magnitude(Noise(ps, 6)) / h;
            EXPECT_LT(std::fabs(div), 0.01f * std::max(scale, 1.0f)) << quality << " " << octaves;
            EXPECT_NEAR(ps.lastNoise[0][6], ps.moduleVelocity[0][6], 1e-6f);
        }
    // One dimension: Fx depends only on y, Fy on z, Fz on x.
    m.quality = 0;
    m.octaves = 1;
    ParticleArrays& ps = Grid(8, 0.0f);
    ps.position[0][1] += 0.3f;
    ps.position[2][1] += 0.4f;
    ps.position[1][2] += 0.2f;
    m.Update(m_Data, ps, 0, 8, float4(0.1f), false, 0.0f);
    EXPECT_EQ(ps.lastNoise[0][0], ps.lastNoise[0][1]);
    EXPECT_NE(ps.lastNoise[0][0], ps.lastNoise[0][2]);
    EXPECT_EQ(ps.lastNoise[2][0], ps.lastNoise[2][2]);
}

TEST_F(NoiseTest, DampingScrollRotationAndSize)
{
    NoiseModule& m = m_System->GetModules().noise;
    ParticleArrays& ps = Grid(4, 0.5f);
    m.Update(m_Data, ps, 0, 4, float4(0.1f), false, 0.0f);
    const Vector3f damped = Noise(ps, 1);
    m.damping = false;
    m.Update(m_Data, ps, 0, 4, float4(0.1f), false, 0.0f);
    EXPECT_NEAR(damped.x, 2.0f * ps.lastNoise[0][1], 1e-5f);
    // The scroll moves on full updates only.
    m.scrollSpeed.Reset(kCurveFixedValue, 2.0f);
    m.Update(m_Data, ps, 0, 4, float4(0.25f), true, 0.0f);
    EXPECT_FLOAT_EQ(0.5f, m.scrollOffset);
    m.Update(m_Data, ps, 0, 4, float4(0.25f), false, 0.0f);
    EXPECT_FLOAT_EQ(0.5f, m.scrollOffset);
    // Rotation: 0.008726646 rad per unit of Nz over one second.
    m.rotationAmount.Reset(kCurveFixedValue, 1.0f);
    const float before = ps.rotation[2][0];
    m.Update(m_Data, ps, 0, 4, float4(1.0f), false, 0.0f);
    EXPECT_NEAR(before + 0.008726646f * ps.lastNoise[2][0], ps.rotation[2][0], 1e-6f);
    // Size: x (1 + a n / 2), never below 0.
    ps.EnableSize();
    m.sizeAmount.Reset(kCurveFixedValue, 1.0f);
    ps.lastNoise[0][0] = 4.0f;
    ps.lastNoise[0][1] = -4.0f;
    ps.size[0][0] = ps.size[0][1] = 2.0f;
    m.UpdateSize(m_Data, ps, 0, 4, false);
    EXPECT_EQ(6.0f, ps.currentSize[0][0]);
    EXPECT_EQ(0.0f, ps.currentSize[0][1]);
    // The default remap is the identity on [-1, 1].
    const float expected[4] = {-1.0f, -0.5f, 0.0f, 1.0f};
    const float times[4] = {0.0f, 0.25f, 0.5f, 1.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(expected[i], m.remap.Evaluate(times[i], 1.0f), 1e-5f);
}

TEST_F(NoiseTest, ManyParticlesRunInBatchJobs)
{
    NoiseModule& m = m_System->GetModules().noise;
    ParticleArrays& ps = Grid(1001, 0.05f);
    EXPECT_EQ(3, m.ScheduleBatches(ps, m_System->GetSettings(), 0, 1001, float4(0.1f)));
    std::vector<Vector3f> batched(1001);
    for (size_t i = 0; i < 1001; ++i)
        batched[i] = Noise(ps, i);
    // The same field one group at a time on this thread.
    for (size_t g = 0; g < 1001; g += 4)
        EXPECT_EQ(1, m.ScheduleBatches(ps, m_System->GetSettings(), g, std::min<size_t>(g + 4, 1001), float4(0.1f)));
    for (size_t i = 0; i < 1001; i += 97)
        EXPECT_EQ(batched[i], Noise(ps, i));
    EXPECT_EQ(0, m.ScheduleBatches(ps, m_System->GetSettings(), 5, 5, float4(0.1f)));
}

TEST_F(NoiseTest, AnImpossibleQualityLogsAndChangesNothing)
{
    NoiseModule& m = m_System->GetModules().noise;
    ParticleArrays& ps = Grid(4, 0.5f);
    m.quality = 3;
    LogCapture::Clear();
    m.Update(m_Data, ps, 0, 4, float4(0.1f), true, 0.0f);
    m.Update(m_Data, ps, 0, 4, float4(0.1f), true, 0.0f);
    EXPECT_EQ(2, LogCapture::CountExactly("Unexpected number of dimensions passed to particle noise"));
    EXPECT_EQ(0.0f, ps.moduleVelocity[0][0]);
}
