#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/Lines/LineGeometry.h"
#include "Runtime/Graphics/Lines/LineParameters.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
struct Vertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    float u, v;
    float tangent[4];
};

struct Params
{
    LineParameters* p = LineParameters::Create(kMemDefault);
    ~Params() { p->Release(); }
    LineParameters* operator->() { return p; }
};

// Builds the strip for world-space positions with A = B = identity and
// decodes its vertices; checks that the builder wrote exactly the count the
// renderers allocate.
std::vector<Vertex> Build(const LineParameters& params, const std::vector<Vector3f>& positions, bool loop = false)
{
    const int n = int(positions.size());
    const int count = LineGeometry::GetVertexCount(n, loop, params.numCornerVertices, params.numCapVertices);
    const int size = params.generateLightingData ? LineGeometry::kVertexSizeWithLighting : LineGeometry::kVertexSize;
    std::vector<uint8_t> memory(size_t(count + 1) * size, 0xCD);
    uint8_t* out = memory.data();
    LineGeometry::Build(out, params, Matrix4x4f::identity, Matrix4x4f::identity, positions.data(), loop ? n + 1 : n, loop);
    EXPECT_EQ(ptrdiff_t(count) * size, out - memory.data());
    EXPECT_EQ(0xCD, memory[size_t(count) * size]);
    std::vector<Vertex> vertices(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        const uint8_t* src = memory.data() + size_t(i) * size;
        Vertex& v = vertices[size_t(i)];
        memcpy(&v.position, src, 12);
        if (size == LineGeometry::kVertexSize)
        {
            memcpy(&v.color, src + 12, 4);
            memcpy(&v.u, src + 16, 4);
            memcpy(&v.v, src + 20, 4);
        }
        else
        {
            memcpy(&v.normal, src + 12, 12);
            memcpy(&v.color, src + 24, 4);
            memcpy(&v.u, src + 28, 4);
            memcpy(&v.v, src + 32, 4);
            memcpy(v.tangent, src + 36, 16);
        }
    }
    return vertices;
}

void SetRedToBlue(LineParameters& p)
{
    const Gradient::ColorKey colors[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    p.colorGradient.SetColorKeys(colors, 2);
}

bool AllFinite(const std::vector<Vertex>& vertices)
{
    for (const Vertex& v : vertices)
        if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y) || !std::isfinite(v.position.z) || !std::isfinite(v.u))
            return false;
    return true;
}
}

// A width-1 line from red to blue along X: a one-unit band, v 1/0 across,
// u 0 to 1 along, colours from the gradient.
TEST(LineGeometry, StraightLineIsAOneUnitBand)
{
    for (int alignment : {kLineAlignmentFaceCamera, kLineAlignmentFaceLocalZ})
    {
        Params params;
        SetRedToBlue(*params.p);
        params->alignment = alignment;
        const std::vector<Vertex> v = Build(*params.p, {Vector3f(0, 0, 5), Vector3f(1, 0, 5)});
        ASSERT_EQ(4u, v.size());
        const float x[] = {0, 0, 1, 1}, u[] = {0, 0, 1, 1}, vv[] = {1, 0, 1, 0};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(x[i], v[i].position.x) << alignment << " " << i;
            EXPECT_FLOAT_EQ(0.5f, std::fabs(v[i].position.y));
            EXPECT_FLOAT_EQ(5.0f, v[i].position.z);
            EXPECT_EQ(u[i], v[i].u);
            EXPECT_EQ(vv[i], v[i].v);
        }
        // The two sides of each pair lie across the band from each other.
        EXPECT_FLOAT_EQ(-v[0].position.y, v[1].position.y);
        EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), v[0].color);
        EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), v[1].color);
        EXPECT_EQ(ColorRGBA32(0, 0, 255, 255), v[3].color);
    }
}

TEST(LineGeometry, TextureModesSetUAndTheGradientParameter)
{
    Params params;
    SetRedToBlue(*params.p);
    params->alignment = kLineAlignmentFaceLocalZ;
    params->textureMode = kLineTextureModeTile;
    std::vector<Vertex> v = Build(*params.p, {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(3, 0, 0)});
    ASSERT_EQ(6u, v.size());
    EXPECT_FLOAT_EQ(0.0f, v[0].u);
    EXPECT_FLOAT_EQ(1.0f, v[2].u);
    EXPECT_FLOAT_EQ(3.0f, v[4].u);

    params->textureMode = kLineTextureModeRepeatPerSegment;
    v = Build(*params.p, {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(3, 0, 0)});
    EXPECT_EQ(1.0f, v[2].u);
    EXPECT_EQ(2.0f, v[4].u);
    // t = 1/2 for the middle point whatever the distances.
    EXPECT_NEAR(128, v[2].color.r, 1);

    // A closed loop of three points spreads t over 1/5 … 4/5.
    params->textureMode = kLineTextureModeDistributePerSegment;
    v = Build(*params.p, {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(1, 2, 0)}, true);
    ASSERT_EQ(8u, v.size());
    for (int k = 0; k < 4; ++k)
        EXPECT_FLOAT_EQ(float(k + 1) / 5.0f, v[size_t(2 * k)].u) << k;
}

TEST(LineGeometry, CapsSweepHalfCircles)
{
    Params params;
    params->alignment = kLineAlignmentFaceLocalZ;
    params->numCapVertices = 1;
    const std::vector<Vertex> v = Build(*params.p, {Vector3f(0, 0, 0), Vector3f(2, 0, 0)});
    ASSERT_EQ(16u, v.size());
    // Start cap: rims at v 0, 0.5, 1 paired with the centre at v 0.5.
    const float rimV[] = {0.0f, 0.5f, 1.0f};
    for (int j = 0; j < 3; ++j)
    {
        const Vertex& centre = v[size_t(2 * j)].v == 0.5f && v[size_t(2 * j)].position.x == 0.0f && v[size_t(2 * j)].position.y == 0.0f
                                   ? v[size_t(2 * j)]
                                   : v[size_t(2 * j + 1)];
        const Vertex& rim = &centre == &v[size_t(2 * j)] ? v[size_t(2 * j + 1)] : v[size_t(2 * j)];
        EXPECT_EQ(0.5f, centre.v);
        EXPECT_EQ(rimV[j], rim.v);
        EXPECT_NEAR(0.5f, std::hypot(rim.position.x - centre.position.x, rim.position.y - centre.position.y), 1e-5f);
    }
    // The middle rim of the start cap lies behind the start, of the end cap past the end.
    EXPECT_NEAR(-0.5f, std::fmin(v[2].position.x, v[3].position.x), 1e-5f);
    EXPECT_NEAR(2.5f, std::fmax(v[12].position.x, v[13].position.x), 1e-5f);
}

TEST(LineGeometry, RoundedCornerSweepsTheJoint)
{
    Params params;
    params->alignment = kLineAlignmentFaceLocalZ;
    params->numCornerVertices = 2;
    const std::vector<Vertex> v = Build(*params.p, {Vector3f(0, 0, 0), Vector3f(4, 0, 0), Vector3f(4, 4, 0)});
    ASSERT_EQ(10u, v.size());
    // The joint's three pairs share the inner (mitred) point; the outer
    // points sweep 0°, 45° and 90° at the full width from it.
    const Vector3f inner = v[2].v == 0.0f ? v[2].position : v[3].position;
    std::vector<float> angles;
    for (int k = 0; k < 3; ++k)
    {
        const Vertex& a = v[size_t(2 + 2 * k)];
        const Vertex& b = v[size_t(3 + 2 * k)];
        const Vector3f outer = a.position == inner ? b.position : a.position;
        EXPECT_TRUE(a.position == inner || b.position == inner) << k;
        EXPECT_NEAR(1.0f, std::hypot(outer.x - inner.x, outer.y - inner.y), 1e-5f);
        angles.push_back(std::atan2(outer.y - inner.y, outer.x - inner.x));
    }
    EXPECT_NEAR(M_PI / 4, std::fabs(angles[1] - angles[0]), 1e-4);
    EXPECT_NEAR(M_PI / 4, std::fabs(angles[2] - angles[1]), 1e-4);
    EXPECT_NEAR(3.5f, inner.x, 1e-5f);
    EXPECT_NEAR(0.5f, inner.y, 1e-5f);
}

// Degenerate input stays finite: coincident points, and a width multiplier
// of 0 (what validation makes of a bad one).
TEST(LineGeometry, DegenerateInputGivesFiniteVertices)
{
    Params params;
    SetRedToBlue(*params.p);
    std::vector<Vertex> v = Build(*params.p, {Vector3f(1, 1, 5), Vector3f(1, 1, 5)});
    ASSERT_TRUE(AllFinite(v));
    EXPECT_EQ(0.0f, v[3].u);
    EXPECT_EQ(ColorRGBA32(255, 0, 0, 255), v[3].color);
    EXPECT_FLOAT_EQ(1.0f, std::fabs(v[0].position.y - v[1].position.y));

    params->widthMultiplier = 0.0f;
    params->numCornerVertices = 3;
    params->numCapVertices = 2;
    v = Build(*params.p, {Vector3f(0, 0, 5), Vector3f(1, 0, 5), Vector3f(1, 1, 5), Vector3f(1, 1, 5)});
    EXPECT_TRUE(AllFinite(v));
    EXPECT_EQ(v[0].position, v[1].position);
}

TEST(LineGeometry, LightingDataCarriesNormalAndTangent)
{
    Params params;
    params->alignment = kLineAlignmentFaceLocalZ;
    params->generateLightingData = true;
    const std::vector<Vertex> v = Build(*params.p, {Vector3f(0, 0, 0), Vector3f(1, 0, 0)});
    ASSERT_EQ(4u, v.size());
    for (const Vertex& vertex : v)
    {
        EXPECT_EQ(Vector3f(0, 0, 1), vertex.normal);
        EXPECT_EQ(1.0f, vertex.tangent[3]);
        // The across vector is (0, ±1): the tangent is B's X axis times a.y.
        EXPECT_FLOAT_EQ(1.0f, std::fabs(vertex.tangent[0]));
    }
    EXPECT_FLOAT_EQ(1.0f, v[3].u);
}
