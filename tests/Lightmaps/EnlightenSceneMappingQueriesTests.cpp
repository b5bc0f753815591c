// Lookups over the GI scene mapping: systems and renderers by index and id,
// systems and atlases by hash, terrain chunk grids and their tiles, and the
// dynamic lightmap placement of a renderer.

#include <gtest/gtest.h>

#include "Runtime/GI/EnlightenSceneMappingQueries.h"
#include "Runtime/GI/LightmapSettings.h"

namespace
{
// Only the first word varies, so a small number such as 101 is enough to name a system or probe
// set.
Hash128 H(uint64_t v) { return Hash128(v, 0); }

// Renderers 10, 11 in system 0, 12 in system 1 (atlas 1), a terrain of 4 x 2
// chunk systems 2..9 whose first renderer is 20, and renderer 10 listed again
// last.
EnlightenSceneMapping MakeMapping()
{
    EnlightenSceneMapping m;
    auto& renderers = m.GetRenderersMutable();
    // sx gives both scales and the offset is fixed, so the first record holds (0.5, 0.5, 0.25,
    // 0.5), the values the placement test divides.
    auto addRenderer = [&](int32_t id, int32_t system, float sx) {
        EnlightenRendererInformation r;
        r.renderer = PPtr<Object>(id);
        r.systemId = system;
        r.dynamicLightmapSTInSystem = Vector4f(sx, sx, 0.25f, 0.5f);
        renderers.push_back(r);
    };
    addRenderer(10, 0, 0.5f);
    addRenderer(11, 0, 0.25f);
    addRenderer(12, 1, 1.0f);
    // These take positions 3 to 10 of the list, with ids 20, 120 and so on up to 720.
    for (int j = 0; j < 8; ++j)
        addRenderer(20 + j * 100, 2 + j, 1.0f);
    // This record names system 1 where the first one for 10 names system 0, so systemId tells
    // which of the two a lookup returned.
    addRenderer(10, 1, 2.0f);
    auto& systems = m.GetSystemsMutable();
    // The radiosity hash is the input hash plus 1000, so a lookup that returns the wrong kind of
    // hash cannot pass.
    auto addSystem = [&](uint32_t first, uint32_t size, int32_t atlas, uint64_t hash) {
        EnlightenSystemInformation s;
        s.rendererIndex = first;
        s.rendererSize = size;
        s.atlasIndex = atlas;
        s.inputSystemHash = H(hash);
        s.radiositySystemHash = H(hash + 1000);
        systems.push_back(s);
    };
    addSystem(0, 2, 0, 1);
    addSystem(2, 1, 1, 2);
    // Chunk j is system 2 + j, owns the renderer record at 3 + j and has hash 100 + j: hash 105 is
    // chunk 5 in system 7.
    for (uint32_t j = 0; j < 8; ++j)
        addSystem(3 + j, 1, 0, 100 + j);
    for (int32_t size : {64, 128})
    {
        EnlightenSystemAtlasInformation a;
        a.atlasSize = size;
        m.GetSystemAtlasesMutable().push_back(a);
    }
    EnlightenTerrainChunksInformation t;
    t.firstSystemId = 2;
    t.numChunksInX = 4;
    t.numChunksInY = 2;
    m.GetTerrainChunksMutable().push_back(t);
    m.GetProbesetsMutable().push_back(H(7));
    // Runs after the last push, so the index is rebuilt over the complete list, the repeated
    // record included.
    m.RebuildRendererIndex();
    m.ResetSceneEntries(5);
    return m;
}

// Renderer data with a placement of its own that `has` can switch off, to reach both branches with
// one object.
struct OwnScaleOffset : EnlightenRendererData
{
    bool has = true;
    bool HasDynamicLightmapScaleOffset() const override { return has; }
    Vector4f GetDynamicLightmapScaleOffset() const override { return Vector4f(2, 4, 0.5f, 1); }
};
} // namespace

TEST(EnlightenSceneMappingQueries, SystemsAndRenderersAreFoundByIndexIdAndHash)
{
    const EnlightenSceneMapping m = MakeMapping();
    ASSERT_NE(nullptr, GetSystemRenderer(m, 1));
    EXPECT_EQ(12, GetSystemRenderer(m, 1)->renderer.GetInstanceID());
    EXPECT_EQ(2u, GetSystemRendererCount(m, 0));
    // Ten systems exist, so 10 is the first index past the end.
    for (int bad : {-1, 10})
    {
        EXPECT_EQ(nullptr, GetSystemRenderer(m, bad));
        EXPECT_EQ(0u, GetSystemRendererCount(m, bad));
    }

    // The first of two records of one renderer wins.
    ASSERT_NE(nullptr, FindRendererInformation(m, 10));
    EXPECT_EQ(0, FindRendererInformation(m, 10)->systemId);
    EXPECT_EQ(nullptr, FindRendererInformation(m, 99));
    EXPECT_TRUE(GetRendererInputSystemHash(m, 12) == H(2));
    EXPECT_FALSE(GetRendererInputSystemHash(m, 99).IsValid());

    // Hash 101 is chunk 1, hence system 2 + 1 = 3.
    EXPECT_EQ(3, FindSystemIndex(m, H(101)));
    EXPECT_EQ(-1, FindSystemIndex(m, H(55)));
    EXPECT_EQ(nullptr, FindSystem(m, H(55)));
    // Hash 2 belongs to system 1, whose atlas index 1 picks the second atlas, of size 128.
    ASSERT_NE(nullptr, FindSystemAtlas(m, H(2)));
    EXPECT_EQ(128, FindSystemAtlas(m, H(2))->atlasSize);
    EXPECT_EQ(nullptr, GetSystemAtlas(m, nullptr));

    dynamic_array<Hash128> hashes(kMemTempAlloc);
    GetRadiositySystemHashes(m, hashes);
    ASSERT_EQ(10u, hashes.size());
    EXPECT_TRUE(hashes[1] == H(1002));
    // The array still holds ten hashes here; a size of 1 afterwards shows that the call replaces
    // the contents instead of appending.
    GetProbesetHashes(m, hashes);
    ASSERT_EQ(1u, hashes.size());
    EXPECT_TRUE(hashes[0] == H(7));

    EXPECT_EQ(0, FindSceneEntry(m, 5));
    EXPECT_EQ(-1, FindSceneEntry(m, 6));
    dynamic_array<EnlightenSceneSystemRange> entries(kMemTempAlloc);
    AddSceneEntry(3, 0, 0, entries);
    AddSceneEntry(4, 0, 2, entries);
    EXPECT_EQ(1, FindSceneEntry(entries, 4));
}

TEST(EnlightenSceneMappingQueries, TerrainChunksGiveTheirGridAndTileTransform)
{
    const EnlightenSceneMapping m = MakeMapping();
    int32_t first = -1, nx = 0, ny = 0;
    // The last output is null: a caller may leave out a count it does not need.
    EXPECT_TRUE(FindTerrainChunksForRenderer(m, &first, 20, &nx, nullptr));
    EXPECT_EQ(2, first);
    EXPECT_EQ(4, nx);
    EXPECT_FALSE(FindTerrainChunksForRenderer(m, &first, 120, &nx, &ny)) << "not the grid's first renderer";
    EXPECT_TRUE(FindTerrainChunksForSystemHash(m, &nx, &ny, H(100)));
    EXPECT_EQ(2, ny);
    // Hash 101 lies inside the grid, but the lookup accepts the hash of the grid's first system,
    // 100.
    EXPECT_FALSE(FindTerrainChunksForSystemHash(m, &nx, &ny, H(101)));

    // Chunk j = 5 of 4 x 2: column 1, row 1.
    Vector4f transform;
    // Column 5 % 4 = 1 and row 5 / 4 = 1; a tile is 1/4 by 1/2 of the terrain, so the offsets are
    // 1/4 and 1/2 as well.
    ASSERT_TRUE(GetTerrainChunkUVTransform(m, transform, 20, H(105)));
    EXPECT_FLOAT_EQ(0.25f, transform.x);
    EXPECT_FLOAT_EQ(0.5f, transform.y);
    EXPECT_FLOAT_EQ(0.25f, transform.z);
    EXPECT_FLOAT_EQ(0.5f, transform.w);
    // System 1 comes before the grid's first system, 2; in the next line the hash is right but
    // renderer 12 does not start a terrain.
    EXPECT_FALSE(GetTerrainChunkUVTransform(m, transform, 20, H(2)));
    EXPECT_FALSE(GetTerrainChunkUVTransform(m, transform, 12, H(105)));
}

TEST(EnlightenSceneMappingQueries, DynamicLightmapPlacementAndRealtimeUse)
{
    const EnlightenSceneMapping m = MakeMapping();
    const EnlightenRendererInformation& record = m.GetRenderers()[0]; // (0.5, 0.5, 0.25, 0.5)
    Vector4f st = GetRendererDynamicLightmapST(nullptr, record);
    EXPECT_FLOAT_EQ(0.5f, st.x);
    EXPECT_FLOAT_EQ(0.25f, st.z);
    OwnScaleOffset own;
    // The renderer's own (2, 4, 0.5, 1) is divided out of the record: scales 0.5 / 2 and 0.5 / 4,
    // then each offset less the new scale times the own offset, giving 0.125 and 0.375.
    st = GetRendererDynamicLightmapST(&own, record);
    EXPECT_FLOAT_EQ(0.25f, st.x);
    EXPECT_FLOAT_EQ(0.125f, st.y);
    EXPECT_FLOAT_EQ(0.25f - 0.25f * 0.5f, st.z);
    EXPECT_FLOAT_EQ(0.5f - 0.25f * 0.5f, st.w);
    own.has = false;
    EXPECT_FLOAT_EQ(0.5f, GetRendererDynamicLightmapST(&own, record).x);

    // Mode 1 turns realtime GI off only while baked lightmaps are on; the third case has the same
    // mode without them and keeps it.
    const struct
    {
        bool realtime, baked;
        uint32_t mode;
        bool uses;
    } cases[] = {{true, true, 0, true}, {true, true, 1, false}, {true, false, 1, true}, {false, false, 0, false}};
    for (const auto& c : cases)
    {
        GISettings s;
        s.m_EnableRealtimeLightmaps = c.realtime;
        s.m_EnableBakedLightmaps = c.baked;
        s.m_EnvironmentLightingMode = c.mode;
        EXPECT_EQ(c.uses, UsesRealtimeGI(s)) << c.realtime << c.baked << c.mode;
    }
}
