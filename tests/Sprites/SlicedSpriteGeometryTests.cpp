#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Graphics/Sprites/SlicedSpriteGeometry.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "tests/Sprites/SpriteTestSupport.h"

namespace
{
const Vector4f kBorder(0.25f, 0.25f, 0.25f, 0.25f);
const Vector2f kSpriteSize(1, 1);

class SlicedSpriteTest : public SpriteTest
{
protected:
    // The mesh of a 100 x 100 sprite (borders 25, pivot centred, 100 ppu).
    MeshSharedData* Generate(const Vector2f& size, int mode, bool adaptive, float ppu = 100.0f, float threshold = 0.5f)
    {
        Texture2D* texture = MakeTexture(100, 100);
        Sprite* sprite = MakeSprite(texture, Rectf(0, 0, 100, 100), Vector2f(0.5f, 0.5f), ppu, Vector4f(25, 25, 25, 25));
        mesh = VELMO_NEW(MeshSharedData, kMemSprites, kMemSprites);
        mesh->refCount.fetch_add(1);
        JobFence fence;
        GenerateSlicedSpriteGeometry(fence, mesh, size, mode, adaptive, *sprite, threshold);
        SyncJobFence(fence);
        return mesh;
    }
    void TearDown() override
    {
        if (mesh != nullptr)
            mesh->Release();
        SpriteTest::TearDown();
    }
    MeshSharedData* mesh = nullptr;
};
} // namespace

TEST(SpriteSlices, BordersCutNineSlicesAndShrinkWhenTheSizeIsSmall)
{
    SpriteSlice slices[9];
    int count = 0;
    ComputeSpriteSlices(kBorder, Vector2f(-1, -0.5f), Vector2f(2, 1), kSpriteSize, slices, count);
    ASSERT_EQ(count, 9);
    EXPECT_FLOAT_EQ(slices[4].destinationSize.x, 1.5f);
    EXPECT_FLOAT_EQ(slices[4].destinationSize.y, 0.5f);
    EXPECT_FLOAT_EQ(slices[4].destinationPosition.x, -0.75f);
    EXPECT_FLOAT_EQ(slices[0].destinationSize.x, 0.25f);

    // Smaller than both borders: k = 0.8 and only the corners remain.
    ComputeSpriteSlices(kBorder, Vector2f(-0.2f, -0.2f), Vector2f(0.4f, 0.4f), kSpriteSize, slices, count);
    ASSERT_EQ(count, 4);
    const int corners[4] = {0, 2, 6, 8};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(slices[i].index, corners[i]);
        EXPECT_FLOAT_EQ(slices[i].destinationSize.x, 0.2f);
        EXPECT_FLOAT_EQ(slices[i].destinationSize.y, 0.2f);
    }
    // A negative size shifts the grid to the other side of the origin.
    ComputeSpriteSlices(Vector4f(0, 0, 0, 0), Vector2f(0, 0), Vector2f(-2, 1), kSpriteSize, slices, count);
    ASSERT_EQ(count, 1);
    EXPECT_FLOAT_EQ(slices[0].destinationPosition.x, -2.0f);
}

TEST(SpriteSlices, TileCountsOfBothModes)
{
    SpriteSlice slice = {4, Vector2f(0, 0), Vector2f(1, 1), Vector2f(0, 0), Vector2f(2.5f, 1)};
    struct Case
    {
        bool adaptive;
        float destination;
        float count;
        float tile;
    } cases[] = {{false, 2.5f, 2.5f, 1.0f}, {true, 2.4f, 2.0f, 1.2f}, {true, 2.6f, 3.0f, 2.6f / 3.0f}};
    for (const Case& c : cases)
    {
        slice.destinationSize.x = c.destination;
        Vector2f counts, tile;
        GetSliceTiling(slice, kSpriteDrawModeTiled, c.adaptive, 0.5f, counts, tile);
        EXPECT_FLOAT_EQ(counts.x, c.count) << c.destination;
        EXPECT_FLOAT_EQ(tile.x, c.tile) << c.destination;
    }
    // Continuous counts round up when counting.
    slice.destinationSize.x = 2.5f;
    double indices = 0, vertices = 0;
    CountSlicedSpriteGeometry(0.5f, kSpriteDrawModeTiled, false, &slice, 1, indices, vertices);
    EXPECT_EQ(vertices, 12.0);
    EXPECT_EQ(indices, 18.0);
    // Huge counts stay in double precision instead of wrapping.
    slice.sourceSize.x = 1e-30f;
    CountSlicedSpriteGeometry(0.5f, kSpriteDrawModeTiled, false, &slice, 1, indices, vertices);
    EXPECT_GT(vertices, 65534.0);
}

TEST_F(SlicedSpriteTest, SlicedMeshOfNineSlices)
{
    Generate(Vector2f(2, 1), kSpriteDrawModeSliced, false);
    EXPECT_EQ(mesh->m_VertexData.GetVertexCount(), 36u);
    EXPECT_EQ(mesh->m_IndexBuffer.size() / 2, 54u);
    ASSERT_EQ(mesh->m_SubMeshes.size(), 1u);
    const std::vector<float> v = SpriteMeshVertices(*mesh);
    // Slice 0 (lower left corner): unscaled, texture corner to the border.
    EXPECT_FLOAT_EQ(v[0], -1.0f);
    EXPECT_FLOAT_EQ(v[1], -0.5f);
    EXPECT_FLOAT_EQ(v[2 * 4 + 0], -0.75f);
    EXPECT_FLOAT_EQ(v[2 * 4 + 2], 0.25f);
    EXPECT_FLOAT_EQ(v[2 * 4 + 3], 0.25f);
    // Slice 4 (centre) spans x -0.75 .. 0.75.
    EXPECT_FLOAT_EQ(v[16 * 4 + 0], -0.75f);
    EXPECT_FLOAT_EQ(v[18 * 4 + 0], 0.75f);
}

TEST_F(SlicedSpriteTest, ContinuousTilesCutTheLastTile)
{
    // The centre column: 1.25 units of a 0.5-unit slice.
    Generate(Vector2f(1.75f, 0.5f), kSpriteDrawModeTiled, false);
    // Two border rows of: border, 2.5 tiles (3), border.
    EXPECT_EQ(mesh->m_VertexData.GetVertexCount(), 2 * (2 + 3) * 4u);
    const std::vector<float> v = SpriteMeshVertices(*mesh);
    // Third tile of the centre: x from 0.375 to 0.625, u cut at half its range.
    const int tile = 3;
    EXPECT_NEAR(v[(tile * 4 + 0) * 4 + 0], 0.375f, 1e-5f);
    EXPECT_NEAR(v[(tile * 4 + 1) * 4 + 0], 0.625f, 1e-5f);
    EXPECT_NEAR(v[(tile * 4 + 1) * 4 + 2], 0.5f, 1e-5f);
}

TEST_F(SlicedSpriteTest, OversizedAndUnscaledSpritesGetNoJob)
{
    // Far too many tiles: the error and the fallback quad over the size.
    Generate(Vector2f(1000, 1000), kSpriteDrawModeTiled, false);
    EXPECT_EQ(LogCapture::Count("Cannot generate 9 slice most likely because the size is too big."), 1);
    EXPECT_EQ(mesh->m_VertexData.GetVertexCount(), 4u);
    const std::vector<float> v = SpriteMeshVertices(*mesh);
    EXPECT_FLOAT_EQ(v[0], -500.0f);
    EXPECT_FLOAT_EQ(v[2 * 4 + 0], 500.0f);
    EXPECT_FLOAT_EQ(v[2 * 4 + 2], 1.0f);
    mesh->Release();

    // Zero size: no slices, the quad without a message.
    LogCapture::Clear();
    Generate(Vector2f(0, 1), kSpriteDrawModeSliced, false);
    EXPECT_EQ(LogCapture::Entries().size(), 0u);
    EXPECT_EQ(mesh->m_VertexData.GetVertexCount(), 4u);
    mesh->Release();

    // Pixels per unit 0: no geometry at all.
    Generate(Vector2f(2, 1), kSpriteDrawModeSliced, false, 0.0f);
    EXPECT_EQ(mesh->m_VertexData.GetVertexCount(), 0u);
    EXPECT_TRUE(mesh->m_SubMeshes.empty());
}
