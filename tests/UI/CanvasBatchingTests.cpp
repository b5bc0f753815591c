// The batch build over prepared items: depths from overlaps and
// compatibility, the total sort, batches and draw calls with their 16-bit
// vertex limit, nested-canvas batches and the drawn colours.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <thread>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/UI/CanvasBatching.h"
#include "Runtime/UI/CanvasDrawing.h"
#include "Runtime/UI/CanvasManager.h"
#include "tests/GfxDevice/TestGfxDevice.h"
#include "tests/UI/UITestSupport.h"

using namespace UI;

namespace
{
// Tests fill the items, call Build and then read the sorted copies, the ranges and the batch data.
// The batch data lives as long as the fixture, so a test can build repeatedly and see what one
// build leaves to the next.
class CanvasBatchingTest : public UITest
{
protected:
    // Makes a white, flat, drawable quad with its lower corner at x, y. Everything else is zeroed,
    // so two items differ only in what a test changes. Indices follow from whole quads: 8 vertices
    // give 8 / 4 * 6 = 12 indices.
    CanvasBatchItem Item(float x, float y, float w, float h, int32_t texture, int32_t material = 7, uint32_t vertices = 4)
    {
        CanvasBatchItem item = {};
        item.material = material;
        item.texture = texture;
        MinMaxAABB box(Vector3f(x, y, 0), Vector3f(x + w, y + h, 0));
        item.bounds = box;
        SetCanvasRectForms(item.rect, box);
        item.localToCanvas = Matrix4x4f(Matrix4x4f::kIdentity);
        item.color = ColorRGBAf(1, 1, 1, 1);
        item.inheritedAlpha = 1.0f;
        item.flat = 1;
        item.drawable = 1;
        item.subMesh.vertexCount = vertices;
        item.subMesh.indexCount = vertices / 4 * 6;
        return item;
    }
    void Build(float alpha = 1.0f)
    {
        // The position is stamped on each item because sorting moves the copies; SortedOrder reads
        // the stamps back to tell where each item went.
        for (size_t i = 0; i < items.size(); ++i)
            items[i].itemIndex = static_cast<int32_t>(i);
        sorted.assign(items.size(), CanvasBatchItem());
        ranges.assign(items.size(), CanvasGeometryRange());
        SortCanvasBatchItems(items.data(), static_cast<int>(items.size()), sorted.data(), 10);
        // Batches and the draw call count would pile up over repeated builds. The draw calls
        // themselves are left in place, since a later build may reuse their property sheets.
        data.batches.clear();
        data.usedDrawCalls = 0;
        data.bounds = MinMaxAABB();
        const float colour[4] = {1, 1, 1, alpha};
        BuildCanvasBatches(data, sorted.data(), ranges.data(), static_cast<int>(items.size()), colour);
    }
    std::vector<int> SortedOrder() const
    {
        std::vector<int> order;
        for (const CanvasBatchItem& item : sorted)
            order.push_back(item.itemIndex);
        return order;
    }

    std::vector<CanvasBatchItem> items, sorted;
    std::vector<CanvasGeometryRange> ranges;
    CanvasBatchData data;
};
} // namespace

TEST_F(CanvasBatchingTest, CompatibilityReasonsComeInOrder)
{
    CanvasBatchItem a = Item(0, 0, 10, 10, 1);
    CanvasBatchItem b = a;
    EXPECT_EQ(0, CanvasBatchItemsCompatible(a, a));
    EXPECT_EQ(0, CanvasBatchItemsCompatible(a, b));
    // Where a case makes two edits that matter, the result names the check that comes first: an
    // unflat item with another material gives 1 and not 4. The last case shows that the alpha
    // texture and texel size do not keep items apart.
    struct Case
    {
        void (*edit)(CanvasBatchItem&);
        int32_t reason;
    } cases[] = {
        {[](CanvasBatchItem& i) { i.flat = 0; i.material = 9; }, 1},
        {[](CanvasBatchItem& i) { i.nestedCanvas = 1; i.material = 9; }, 2},
        {[](CanvasBatchItem& i) { i.material = 9; i.texture = 5; }, 4},
        {[](CanvasBatchItem& i) { i.clipEnabled = 1; i.texture = 5; }, 8},
        {[](CanvasBatchItem& i) { i.texture = 5; i.alphaOnly = 1; }, 16},
        {[](CanvasBatchItem& i) { i.alphaOnly = 1; }, 32},
        {[](CanvasBatchItem& i) { i.alphaTexture = 3; i.texelSize = Vector4f(1, 2, 3, 4); }, 0},
    };
    for (const Case& c : cases)
    {
        // A new copy for each case, so that the edits do not add up.
        CanvasBatchItem candidate = a;
        c.edit(candidate);
        EXPECT_EQ(c.reason, CanvasBatchItemsCompatible(a, candidate));
    }
    CanvasBatchItem clipped = a, other = a;
    clipped.clipEnabled = other.clipEnabled = 1;
    // Clip rects are compared with a tolerance: a width that differs by 0.000002 keeps the items
    // apart, one that differs by 0.0000005 does not.
    other.clipRect = Rectf(0, 0, 0.000002f, 0);
    EXPECT_EQ(64, CanvasBatchItemsCompatible(clipped, other));
    other.clipRect = Rectf(0, 0, 0.0000005f, 0);
    EXPECT_EQ(0, CanvasBatchItemsCompatible(clipped, other));
}

TEST_F(CanvasBatchingTest, OverlapsOfOneTextureShareADrawCall)
{
    items = {Item(0, 0, 20, 20, 1), Item(10, 10, 20, 20, 1)};
    Build();
    // The quads share the square from 10 to 20, but compatible items do not raise each other's
    // depth. Both stay at depth 0 and merge into 2 * 4 vertices and 2 * 6 indices.
    ASSERT_EQ(1u, data.batches.size());
    EXPECT_EQ(1, data.usedDrawCalls);
    EXPECT_EQ(8u, data.drawCalls[0].range.vertexCount);
    EXPECT_EQ(12u, data.drawCalls[0].range.indexCount);
}

TEST_F(CanvasBatchingTest, ATextureOverAnotherStacksDepthsAndDrawCalls)
{
    // Textures 1 and 2 overlap (depths 0, 1); a third image of texture 1
    // over both lands at depth 2: three draw calls in the original order.
    items = {Item(0, 0, 20, 20, 1), Item(10, 10, 20, 20, 2), Item(5, 5, 20, 20, 1)};
    Build();
    // The third item matches the first (0 + 0) but clashes with the second (1 + 1), and the larger
    // value, 2, counts. Sorting by texture alone would draw it below the second item and change
    // the picture.
    EXPECT_EQ((std::vector<int>{0, 1, 2}), SortedOrder());
    EXPECT_EQ(3, data.usedDrawCalls);
}

TEST_F(CanvasBatchingTest, DisjointImagesSortByTextureIntoFewerDrawCalls)
{
    items = {Item(0, 0, 10, 10, 1), Item(20, 0, 10, 10, 2), Item(40, 0, 10, 10, 3), Item(60, 0, 10, 10, 1)};
    Build();
    // Nothing overlaps, so all items have depth 0 and the texture decides; items 0 and 3 share
    // texture 1 and keep their order by index. Four images thus need three draw calls.
    EXPECT_EQ((std::vector<int>{0, 3, 1, 2}), SortedOrder());
    EXPECT_EQ(3, data.usedDrawCalls);
    // Touching edges do not overlap either.
    items = {Item(0, 0, 10, 10, 1), Item(10, 0, 10, 10, 2), Item(20, 0, 10, 10, 1)};
    Build();
    // If touching counted as overlap, the depths would be 0, 1 and 2 and each image would need its
    // own draw call.
    EXPECT_EQ(2, data.usedDrawCalls);
}

TEST_F(CanvasBatchingTest, TheGridCellSizeNeverChangesDepthsNorHangsOnHugeBoxes)
{
    // The 1,2,3 stack of textures plus a disjoint image, then the same with
    // boxes of 1e30 units and an infinite one: a cell size of 1 would give
    // them billions of cells each.
    const float huge = 1e30f, inf = std::numeric_limits<float>::infinity();
    const std::vector<CanvasBatchItem> scenes[] = {
        {Item(0, 0, 20, 20, 1), Item(10, 10, 20, 20, 2), Item(5, 5, 20, 20, 1), Item(100, 100, 5, 5, 2)},
        {Item(0, 0, huge, huge, 1), Item(huge / 2, 0, huge, huge, 2), Item(-inf, -inf, inf, inf, 1), Item(-huge, 0, 1, 1, 2)},
    };
    for (const std::vector<CanvasBatchItem>& scene : scenes)
    {
        std::vector<int> orders[3];
        // The middle size serves as the reference. The last is the largest 32-bit signed integer
        // that a float holds exactly, so it survives a conversion to float and back.
        const int32_t cellSizes[3] = {1, 10, 2147483520};
        for (int c = 0; c < 3; ++c)
        {
            items = scene;
            for (size_t i = 0; i < items.size(); ++i)
                items[i].itemIndex = static_cast<int32_t>(i);
            sorted.assign(items.size(), CanvasBatchItem());
            SortCanvasBatchItems(items.data(), static_cast<int>(items.size()), sorted.data(), cellSizes[c]);
            orders[c] = SortedOrder();
        }
        EXPECT_EQ(orders[1], orders[0]);
        EXPECT_EQ(orders[1], orders[2]);
    }
    // A damaged (negative or NaN) bucket size gives no negative cell.
    EXPECT_EQ(0, CanvasCellSizeOfExtent(100.0f, -0.5f));
    EXPECT_EQ(0, CanvasCellSizeOfExtent(100.0f, std::nanf("")));
    // The sign of the extent is dropped: 100 * 0.1 gives 10.
    EXPECT_EQ(10, CanvasCellSizeOfExtent(-100.0f, 0.1f));
}

// Scenes of many small and a few large rects, of several textures and
// materials with runs of rotated items among them, sort as the depth pass
// read item against item (no grid) sorts them, whatever the cell size.
TEST_F(CanvasBatchingTest, ManyItemsSortAsTheirPairwiseDepthsSay)
{
    // A fixed seed makes the scenes repeatable. The unsigned multiplication is meant to wrap, and
    // the lowest 8 bits are dropped because they repeat after few steps in such a generator.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int scene = 0; scene < 4; ++scene)
    {
        std::vector<CanvasBatchItem> all;
        for (int i = 0; i < 300; ++i)
        {
            // About one item in 40 is large, 200 to 599 units wide, and the others are 5 to 34.
            // Small grid cells therefore meet boxes that span many of them.
            const bool large = next(40) == 0;
            const float size = large ? 200.0f + next(400) : 5.0f + next(30);
            CanvasBatchItem item = Item(static_cast<float>(next(600)) - 100.0f, static_cast<float>(next(600)) - 100.0f, size,
                                        size * (0.5f + next(3) * 0.5f), 1 + static_cast<int32_t>(next(3)), 7 + static_cast<int32_t>(next(2)));
            // About one item in 50 counts as rotated, which splits the scene into segments.
            item.flat = next(50) == 0 ? 0 : 1;
            all.push_back(item);
        }
        // The pairwise pass: an item's depth is the largest, over the
        // earlier overlapping items since the last rotated run, of their
        // depth plus one when they clash.
        std::vector<int32_t> depth(all.size()), own(all.size());
        // The highest depth given so far is kept in top, and base is the depth at which the
        // current segment starts. The list own holds depths without the base, and depth holds them
        // with it.
        int32_t top = 0, base = 0;
        size_t segment = 0;
        bool inRun = false;
        for (size_t i = 0; i < all.size(); ++i)
        {
            if (!all[i].flat)
            {
                // Each rotated item gets a depth of its own above everything before it, without
                // any overlap test.
                depth[i] = ++top;
                inRun = true;
                continue;
            }
            // The first flat item after a run opens a new segment above the run. With top at 4, a
            // rotated item gets 5 and the next flat one starts from base 6. Earlier items need no
            // look any more, as all of them lie lower.
            if (inRun)
                segment = i, base = top + 1, inRun = false;
            int32_t d = 0;
            // An overlap with a compatible item only passes its depth on; a clash adds one. An
            // item that overlaps nothing in its segment stays at 0.
            for (size_t j = segment; j < i; ++j)
                if (all[j].flat && CanvasRectsOverlap(all[j].rect, all[i].rect))
                    d = std::max(d, own[j] + (CanvasBatchItemsCompatible(all[j], all[i]) != 0 ? 1 : 0));
            own[i] = d;
            depth[i] = d + base;
            top = std::max(top, depth[i]);
        }
        std::vector<int> expected(all.size());
        for (size_t i = 0; i < all.size(); ++i)
            expected[i] = static_cast<int>(i);
        // The index as last key leaves no two items equal, so std::sort, which does not keep the
        // order of equal elements, can give only one result.
        std::sort(expected.begin(), expected.end(), [&](int a, int b) {
            if (depth[a] != depth[b])
                return depth[a] < depth[b];
            if (all[a].material != all[b].material)
                return all[a].material < all[b].material;
            if (all[a].texture != all[b].texture)
                return static_cast<uint32_t>(all[a].texture) < static_cast<uint32_t>(all[b].texture);
            return a < b;
        });
        // The cells range from smaller than any item to larger than any item, whose greatest
        // possible height is 599 * 1.5 = 898.5.
        for (int32_t cell : {1, 37, 1000})
        {
            items = all;
            for (size_t i = 0; i < items.size(); ++i)
                items[i].itemIndex = static_cast<int32_t>(i);
            sorted.assign(items.size(), CanvasBatchItem());
            SortCanvasBatchItems(items.data(), static_cast<int>(items.size()), sorted.data(), cell);
            EXPECT_EQ(expected, SortedOrder()) << "scene " << scene << ", cell " << cell;
        }
    }
}

TEST_F(CanvasBatchingTest, TheOrderSortsSignedMaterialsAndUnsignedTexturesAndBatchesAsCopiesDo)
{
    // The extreme values would overflow in a comparison by subtraction. Materials compare signed,
    // so the minimum comes first; textures compare unsigned, so -1 comes last and the minimum lies
    // in the middle of the range.
    const int32_t materials[] = {3, -5, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0, 3, -5};
    const int32_t textures[] = {-1, 2, std::numeric_limits<int32_t>::min(), 0, 2, -1, 2};
    std::vector<CanvasBatchItem> all;
    // Quads 20 wide stand 30 apart, so none overlap. The pairs of texture and material repeat
    // every 7 items, which gives each pair three times and leaves those ties to the index.
    for (int i = 0; i < 21; ++i)
        all.push_back(Item(30.0f * i, 0, 20, 20, textures[(i * 3) % 7], materials[i % 7]));
    // Two overlapping pairs of different textures lift their second items.
    all.push_back(Item(0, 0, 20, 20, 9));
    all.push_back(Item(30, 0, 20, 20, 9));
    items = all;
    for (size_t i = 0; i < items.size(); ++i)
        items[i].itemIndex = static_cast<int32_t>(i);
    Build();
    // These copies are needed because the second build below writes over the same ranges and
    // batches.
    const std::vector<int> copied = SortedOrder();
    const std::vector<CanvasGeometryRange> copiedRanges = ranges;
    const std::vector<CanvasBatch> copiedBatches(data.batches.begin(), data.batches.end());

    // The other form of the sort yields indices instead of moved items, and the build then reads
    // the unsorted items through them. Both ways must agree.
    std::vector<int32_t> order(items.size());
    SortCanvasBatchOrder(items.data(), static_cast<int>(items.size()), order.data(), 10);
    EXPECT_EQ(copied, std::vector<int>(order.begin(), order.end()));
    std::vector<int> expected;
    for (int i = 0; i < 21; ++i)
        expected.push_back(i);
    // A stable sort keeps equal pairs in index order, as the batch sort must.
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
        if (all[a].material != all[b].material)
            return all[a].material < all[b].material;
        return static_cast<uint32_t>(all[a].texture) < static_cast<uint32_t>(all[b].texture);
    });
    // The two lifted items are at depth 1, behind all 21 others whatever their material. They
    // share material 7 and texture 9, so the index decides between them.
    expected.push_back(21);
    expected.push_back(22);
    EXPECT_EQ(expected, copied);

    // The same clearing as in Build, done by hand because Build would sort with copies again.
    data.batches.clear();
    data.usedDrawCalls = 0;
    data.bounds = MinMaxAABB();
    ranges.assign(items.size(), CanvasGeometryRange());
    const float colour[4] = {1, 1, 1, 1};
    BuildCanvasBatches(data, items.data(), order.data(), ranges.data(), static_cast<int>(items.size()), colour);
    ASSERT_EQ(copiedBatches.size(), data.batches.size());
    for (size_t b = 0; b < copiedBatches.size(); ++b)
    {
        EXPECT_EQ(copiedBatches[b].material, data.batches[b].material);
        EXPECT_EQ(copiedBatches[b].drawCallCount, data.batches[b].drawCallCount);
    }
    for (size_t i = 0; i < ranges.size(); ++i)
    {
        EXPECT_EQ(copiedRanges[i].drawn, ranges[i].drawn) << i;
        EXPECT_EQ(copiedRanges[i].baseVertex, ranges[i].baseVertex) << i;
        // Comparing bytes demands the very same floats, without a tolerance.
        EXPECT_EQ(0, std::memcmp(copiedRanges[i].color, ranges[i].color, sizeof(ranges[i].color))) << i;
    }
}

TEST_F(CanvasBatchingTest, ElementsOutOfThePlaneAndNestedCanvasesLieAboveEverythingBefore)
{
    // None of the three overlap, so only the flag on the middle one can give them different
    // depths.
    items = {Item(0, 0, 10, 10, 1), Item(100, 100, 10, 10, 1), Item(200, 0, 10, 10, 1)};
    items[1].flat = 0;
    Build();
    // The rotated one lies above the first and below the last; a draw call
    // of one texture still takes all three in that order.
    EXPECT_EQ((std::vector<int>{0, 1, 2}), SortedOrder());
    EXPECT_EQ(1, data.usedDrawCalls);
    // Were the middle item flat, the order would be 0, 2, 1 with two draw calls. Its own depth
    // keeps the two images of texture 1 apart, so three are needed.
    items[1].texture = 2;
    Build();
    EXPECT_EQ((std::vector<int>{0, 1, 2}), SortedOrder());
    EXPECT_EQ(3, data.usedDrawCalls);
    items[1].texture = 1;
    items[1].flat = 1;
    items[1].nestedCanvas = 1;
    Build();
    // A nested canvas ends the batch before it and takes one of its own, which has no draw call:
    // its place in the order is kept while its geometry is left out.
    ASSERT_EQ(3u, data.batches.size());
    EXPECT_TRUE(data.batches[1].nestedCanvas);
    EXPECT_EQ(0, data.batches[1].drawCallCount);
    EXPECT_EQ(0, ranges[1].drawn);
}

TEST_F(CanvasBatchingTest, DrawCallsStayBelowTheSixteenBitLimit)
{
    // 70000 vertices of one material and texture need two draw calls.
    items = {Item(0, 0, 10, 10, 1, 7, 40000), Item(20, 0, 10, 10, 1, 7, 30000)};
    Build();
    // The material does not change, so the batch stays whole and only its draw calls split. The
    // second one starts at vertex 40000, right after the first one's vertices.
    ASSERT_EQ(1u, data.batches.size());
    ASSERT_EQ(2, data.batches[0].drawCallCount);
    EXPECT_EQ(40000u, data.drawCalls[0].range.vertexCount);
    EXPECT_EQ(40000u, data.drawCalls[1].range.baseVertex);
    EXPECT_EQ(30000u, data.drawCalls[1].range.vertexCount);
    // An item that alone reaches the limit is skipped, never looped on.
    items = {Item(0, 0, 10, 10, 1, 7, 65536), Item(20, 0, 10, 10, 1, 7, 4)};
    Build();
    // The skipped item adds no vertices either: the first draw call holds just the 4 of the second
    // item.
    EXPECT_EQ(0, ranges[0].drawn);
    EXPECT_EQ(1, ranges[1].drawn);
    EXPECT_EQ(4u, data.drawCalls[0].range.vertexCount);
}

TEST_F(CanvasBatchingTest, DrawCallSheetsCarryTextureClipAndAlphaOnlyState)
{
    items = {Item(0, 0, 10, 10, 1)};
    items[0].clipEnabled = 1;
    items[0].clipRect = Rectf(1, 2, 3, 4);
    items[0].alphaOnly = 1;
    Build();
    const ShaderPropertySheet& sheet = *data.drawCalls[0].properties;
    const CanvasShaderProperties& ids = GetCanvasShaderProperties();
    EXPECT_FLOAT_EQ(1.0f, sheet.GetFloat(sheet.FindPropertyIndex(ids.useClipRect, kShaderPropFloat)));
    const int clip = sheet.FindVectorIndex(ids.clipRect);
    ASSERT_GE(clip, 0);
    const float* clipValue = reinterpret_cast<const float*>(sheet.GetValuePtr(clip));
    // The rect is given as position and size but stored as two corners: 1 + 3 = 4 and 2 + 4 = 6.
    EXPECT_FLOAT_EQ(4.0f, clipValue[2]);
    EXPECT_FLOAT_EQ(6.0f, clipValue[3]);
    const float* add = reinterpret_cast<const float*>(sheet.GetValuePtr(sheet.FindVectorIndex(ids.textureSampleAdd)));
    // For an alpha-only texture, 1 is added to the colour and 0 to the alpha, so a shader that
    // adds this to its sample takes only the alpha from the texture.
    EXPECT_FLOAT_EQ(1.0f, add[0]);
    EXPECT_FLOAT_EQ(0.0f, add[3]);
    // A sheet still held elsewhere is replaced, one held only here reused.
    ShaderPropertySheet* first = data.drawCalls[0].properties;
    Build();
    EXPECT_EQ(first, data.drawCalls[0].properties);
    // The extra reference stands for another holder of the sheet. Filling it again would change
    // values that holder may still read, so the build has to take a different sheet.
    first->Retain();
    Build();
    EXPECT_NE(first, data.drawCalls[0].properties);
    first->Release();
}

TEST_F(CanvasBatchingTest, DrawnColoursMultiplyTheCanvasAlphaInBytes)
{
    items = {Item(0, 0, 10, 10, 1)};
    // The blue value above 1 shows that the drawn colour is not clamped.
    items[0].color = ColorRGBAf(0.5f, 1.0f, 2.0f, 0.5f);
    items[0].inheritedAlpha = 0.5f;
    Build(0.5f);
    // 0.5 as a byte is 128/255.
    EXPECT_NEAR(128.0f / 255.0f * 0.25f, ranges[0].color[3], 1e-6f);
    EXPECT_FLOAT_EQ(0.5f, ranges[0].color[0]);
    EXPECT_FLOAT_EQ(2.0f, ranges[0].color[2]);

    // A player rendering in linear colour space gets linear colours: 1
    // stays 1, 0.5 about 0.214 and 2 goes by the power 2.2; alpha is kept.
    auto* settings = static_cast<PlayerSettings*>(Object::Produce(TypeOf<PlayerSettings>(), TypeOf<PlayerSettings>(), 0, kMemBaseObject,
                                                                  kCreateObjectDefault));
    settings->m_ActiveColorSpace = 1;
    SetGameManager(kPlayerSettings, settings);
    Build(0.5f);
    // The settings are unregistered before they are destroyed, so that no manager pointer to a
    // dead object stays behind for later tests.
    SetGameManager(kPlayerSettings, nullptr);
    DestroyObjectImmediate(settings);
    EXPECT_NEAR(0.214f, ranges[0].color[0], 1e-3f);
    EXPECT_FLOAT_EQ(1.0f, ranges[0].color[1]);
    EXPECT_NEAR(std::pow(2.0f, 2.2f), ranges[0].color[2], 1e-4f);
    EXPECT_NEAR(128.0f / 255.0f * 0.25f, ranges[0].color[3], 1e-6f);
}

namespace
{
// A device whose buffers are CPU memory the geometry jobs write into.
class MappingDevice : public TestGfxDevice
{
public:
    // Memory grows on demand and keeps what earlier writes left in it. Growing may move the block,
    // so a pointer handed out before is good only until a later call for the same buffer needs
    // more room.
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
    {
        std::vector<uint8_t>& memory = memories[buffer];
        if (memory.size() < offset + size)
            memory.resize(offset + size);
        return memory.data() + offset;
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        // Without this, a new buffer that happened to get the same address would start with the
        // old contents.
        memories.erase(buffer);
        TestGfxDevice::DeleteBuffer(buffer);
    }
    std::map<GfxBuffer*, std::vector<uint8_t>> memories;
};

// Builds real geometry through the job system and reads the resulting vertex and index bytes back
// from the mapping device. The build must have finished before the bytes are read.
class CanvasGeometryTest : public UITest
{
protected:
    // The build on worker threads, as in the player.
    void SetUp() override
    {
        // The job system has to exist before the base fixture starts and outlast it, so TearDown
        // goes in the reverse order.
        InitializeJobSystem();
        UITest::SetUp();
    }
    void TearDown() override
    {
        UITest::TearDown();
        ShutdownJobSystemThreads();
        CleanupJobSystem();
    }
    bool StartDevice() override
    {
        // Both pointers name one device; the second keeps the derived type, through which the
        // tests reach the memory.
        mapping = new MappingDevice();
        device = mapping;
        SetGfxDevice(device);
        SetRealGfxDevice(device);
        return false;
    }
    // A buffer that was never written yields an empty vector, which the size checks catch. The
    // canvas must already have its buffers, since the pointer to them is followed unchecked.
    const std::vector<uint8_t>& Vertices(Canvas& canvas) { return mapping->memories[canvas.GetBatchData().buffers->vertexBuffer]; }
    const std::vector<uint8_t>& Indices(Canvas& canvas) { return mapping->memories[canvas.GetBatchData().buffers->indexBuffer]; }

    MappingDevice* mapping = nullptr;
};

// Jobs that keep every worker busy until released (or for two seconds at
// most, so that a wait that runs one of them itself cannot hang).
class WorkerHold
{
public:
    WorkerHold()
    {
        const int workers = GetJobWorkerCount();
        // Sized once before scheduling, so that no fence moves while its job is under way.
        fences.resize(static_cast<size_t>(workers));
        for (JobFence& fence : fences)
            ScheduleJob(fence, &Hold, this);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // Waits until each worker has picked up a job. Without this, a worker could still be free
        // to start the build at once. The deadline lets the test go on if some worker never
        // starts.
        while (started.load() < workers && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }
    // Also releases when a test leaves early; otherwise jobs would go on reading the counters of a
    // destroyed object.
    ~WorkerHold() { Release(); }
    void Release()
    {
        // The flag has to be set before the fences are waited for, or each job would spin until
        // its own deadline.
        released.store(true);
        for (JobFence& fence : fences)
            SyncJobFence(fence);
    }

private:
    static void Hold(void* data)
    {
        WorkerHold& hold = *static_cast<WorkerHold*>(data);
        hold.started.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!hold.released.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }
    std::vector<JobFence> fences;
    std::atomic<int> started{0};
    std::atomic<bool> released{false};
};

uint8_t ExpectedByte(uint8_t meshByte, float factor)
{
    // Clamps, then rounds by adding a half and cutting off: 255 under a factor of 0.75 gives
    // 191.25, then 191.75, then 191. Under a factor of 1 each byte comes back unchanged.
    const float v = std::max(0.0f, std::min(1.0f, meshByte / 255.0f * factor));
    return static_cast<uint8_t>(static_cast<int>(v * 255.0f + 0.5f));
}
} // namespace

// Every mesh colour byte reaches the buffer as itself under a white element
// and multiplied in bytes under a tinted one; positions are the mesh's in
// canvas space and each quad's indices are rebased onto its place.
TEST_F(CanvasGeometryTest, VertexColoursAreTheMeshBytesTimesTheElementColour)
{
    const ColorRGBAf tints[2] = {ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0.5f, 1.0f, 0.25f, 0.75f)};
    for (const ColorRGBAf& tint : tints)
    {
        Canvas* canvas = MakeCanvas("C", kRenderModeScreenSpaceOverlay);
        Material* material = MakeMaterial();
        for (int b = 0; b < 256; ++b)
        {
            // Disjoint quads in rows, in hierarchy order.
            const Rectf rect(static_cast<float>(b % 16) * 10 - 160, static_cast<float>(b / 16) * 10 - 120, 8, 8);
            GameObject* go = MakeObject("E", TransformOf(canvas), {"RectTransform", "CanvasRenderer"});
            CanvasRenderer* r = go->QueryComponent<CanvasRenderer>();
            // The three channels run differently, so a swap would show. The third wraps at 256:
            // for b = 40 the colour is 40, 215, 24. Over the 256 quads, each of them takes every
            // byte value once.
            const ColorRGBA32 colour(static_cast<uint8_t>(b), static_cast<uint8_t>(255 - b), static_cast<uint8_t>(b * 7), 255);
            r->SetMesh(MakeQuadMesh(rect, 0.0f, 1, colour));
            r->SetMaterialCount(1);
            r->SetMaterial(material, 0);
            r->SetColor(tint);
        }
        Frame();
        ASSERT_NE(nullptr, canvas->GetBatchData().buffers);
        const std::vector<uint8_t>& vertices = Vertices(*canvas);
        const std::vector<uint8_t>& indices = Indices(*canvas);
        // A vertex is 24 bytes here, with the position at 0 and the colour at 12; an index is 2
        // bytes. Quads that share material and texture and do not overlap stay in hierarchy order,
        // so quad b is found at place b.
        ASSERT_EQ(256u * 4 * 24, vertices.size());
        ASSERT_EQ(256u * 6 * 2, indices.size());
        for (int b = 0; b < 256; ++b)
        {
            const uint8_t mesh[4] = {static_cast<uint8_t>(b), static_cast<uint8_t>(255 - b), static_cast<uint8_t>(b * 7), 255};
            for (int v = 0; v < 4; ++v)
            {
                const uint8_t* vertex = vertices.data() + (static_cast<size_t>(b) * 4 + v) * 24;
                const float factor[4] = {tint.r, tint.g, tint.b, tint.a};
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(ExpectedByte(mesh[c], factor[c]), vertex[12 + c]) << "quad " << b << " vertex " << v << " channel " << c;
            }
            float x;
            std::memcpy(&x, vertices.data() + static_cast<size_t>(b) * 4 * 24, 4);
            EXPECT_FLOAT_EQ(static_cast<float>(b % 16) * 10 - 160, x);
            uint16_t first;
            // Six indices of 2 bytes make 12 bytes per quad. Quad 10 starts at vertex 40, so its
            // first index must be 40.
            std::memcpy(&first, indices.data() + static_cast<size_t>(b) * 12, 2);
            EXPECT_EQ(4 * b, first) << "quad " << b;
        }
        // The canvas goes, and a frame passes, before the next tint starts with a new one.
        DestroyObject(&canvas->GetGameObject());
        Frame();
    }
}


// The jobs read each element's mesh through its draw entry: an element and
// its mesh destroyed, or its mesh replaced, while the build runs leave the
// build its geometry to the end.
TEST_F(CanvasGeometryTest, MeshesReplacedOrDestroyedDuringABuildStayReadableUntilItEnds)
{
    Canvas* canvas = MakeCanvas("C", kRenderModeScreenSpaceOverlay);
    Material* material = MakeMaterial();
    std::vector<CanvasRenderer*> renderers;
    std::vector<Mesh*> meshes;
    for (int i = 0; i < 64; ++i)
    {
        GameObject* go = MakeObject("E", TransformOf(canvas), {"RectTransform", "CanvasRenderer"});
        CanvasRenderer* r = go->QueryComponent<CanvasRenderer>();
        meshes.push_back(MakeQuadMesh(Rectf(static_cast<float>(i % 8) * 10 - 160, static_cast<float>(i / 8) * 10 - 120, 8, 8), 0.0f, 1,
                                      ColorRGBA32(static_cast<uint8_t>(i), 9, 9, 255)));
        r->SetMesh(meshes.back());
        r->SetMaterialCount(1);
        r->SetMaterial(material, 0);
        renderers.push_back(r);
    }
    // Every worker held, so that the build is still queued when its
    // meshes go (the main thread's waits run queued jobs themselves).
    WorkerHold hold;
    // The build is started by these calls directly, and the wait for its geometry comes only after
    // the meshes are gone.
    PlaceScreenSpaceCanvases();
    UpdateCanvases();
    for (int i = 0; i < 64; ++i)
    {
        if (i % 2 == 0)
        {
            // Even elements live on with another mesh while their old one is destroyed; odd ones
            // lose the whole element first and then the mesh. Both ways take away what the queued
            // build still has to read.
            renderers[static_cast<size_t>(i)]->SetMesh(MakeQuadMesh(Rectf(0, 0, 1, 1)));
            DestroyObjectImmediate(meshes[static_cast<size_t>(i)]);
        }
        else
        {
            DestroyObjectImmediate(&renderers[static_cast<size_t>(i)]->GetGameObject());
            DestroyObjectImmediate(meshes[static_cast<size_t>(i)]);
        }
    }
    // The workers must be let go before the wait, or they could not take up the build until their
    // deadline passes.
    hold.Release();
    WaitForCanvasGeometry(*canvas);
    const std::vector<uint8_t>& vertices = Vertices(*canvas);
    ASSERT_GE(vertices.size(), 64u * 4 * 24);
    // Each mesh has its number as red value. The last vertex of the quad is read: for quad 5 that
    // is byte (5 * 4 + 3) * 24 + 12 = 564.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(i, vertices[(static_cast<size_t>(i) * 4 + 3) * 24 + 12]) << "quad " << i;
}

// With every additional channel on, a vertex is 76 bytes laid out as the
// script vertex: normals and tangents turn with the element (the tangent's
// w kept), channels a mesh lacks get their defaults, and in linear colour
// space the mesh colour is made linear before the element colour applies.
TEST_F(CanvasGeometryTest, AdditionalChannelsFollowTheScriptVertexLayout)
{
    auto* settings = static_cast<PlayerSettings*>(Object::Produce(TypeOf<PlayerSettings>(), TypeOf<PlayerSettings>(), 0, kMemBaseObject,
                                                                  kCreateObjectDefault));
    settings->m_ActiveColorSpace = 1;
    SetGameManager(kPlayerSettings, settings);
    Canvas* canvas = MakeCanvas("C", kRenderModeScreenSpaceOverlay);
    // 31 sets the five lowest bits, which turns on all the extra channels: three more texture
    // coordinate sets, normals and tangents.
    canvas->SetAdditionalShaderChannelsFlag(31);
    Material* material = MakeMaterial();
    const ColorRGBA32 grey(188, 188, 188, 188);
    Mesh* full = MakeQuadMesh(Rectf(-100, -100, 8, 8), 0.0f, 1, grey);
    // The normal has length 1 and leans towards x, so the quarter turn visibly takes it to (0,
    // 0.6, 0.8).
    const Vector3f normals[4] = {Vector3f(0.6f, 0, 0.8f), Vector3f(0.6f, 0, 0.8f), Vector3f(0.6f, 0, 0.8f), Vector3f(0.6f, 0, 0.8f)};
    // A w of 0.5 is neither 1 nor -1, so the check below can tell a kept value from a default or a
    // recomputed sign.
    const Vector4f tangents[4] = {Vector4f(1, 0, 0, 0.5f), Vector4f(1, 0, 0, 0.5f), Vector4f(1, 0, 0, 0.5f), Vector4f(1, 0, 0, 0.5f)};
    full->SetNormals(normals, 4);
    full->SetTangents(tangents, 4);
    for (int set = 1; set < 4; ++set)
    {
        // Every vertex of a set holds the pair (set, 10 * set), so that a mix-up of sets or of the
        // two components shows.
        const float uvs[8] = {float(set), float(10 * set), float(set), float(10 * set), float(set), float(10 * set), float(set), float(10 * set)};
        full->SetUVs(set, uvs, 2, 4);
    }
    Mesh* bare = MakeQuadMesh(Rectf(100, 100, 8, 8), 0.0f, 1, ColorRGBA32(255, 255, 255, 255));
    Mesh* meshes[2] = {full, bare};
    for (Mesh* mesh : meshes)
    {
        GameObject* go = MakeObject("E", TransformOf(canvas), {"RectTransform", "CanvasRenderer"});
        CanvasRenderer* r = go->QueryComponent<CanvasRenderer>();
        r->SetMesh(mesh);
        r->SetMaterialCount(1);
        r->SetMaterial(material, 0);
        // A quarter turn about z: x goes to y.
        go->QueryComponent<Transform>()->SetLocalRotation(Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)));
    }
    Frame();
    // The colour space is read during the frame, so the settings may go only after it.
    SetGameManager(kPlayerSettings, nullptr);
    DestroyObjectImmediate(settings);
    const std::vector<uint8_t>& vertices = Vertices(*canvas);
    // The 76 bytes are position at 0, normal at 12, colour at 24, four coordinate pairs from 28
    // and the tangent at 60.
    ASSERT_EQ(2u * 4 * 76, vertices.size());
    // Copies the floats out, because the buffer is plain bytes. Vertices 0 to 3 belong to the full
    // mesh and 4 to 7 to the bare one.
    auto floats = [&](int vertex, int offset, int count) {
        std::vector<float> out(static_cast<size_t>(count));
        std::memcpy(out.data(), vertices.data() + static_cast<size_t>(vertex) * 76 + offset, 4 * static_cast<size_t>(count));
        return out;
    };
    const float kNear = 1e-5f;
    // The full mesh's first vertex.
    std::vector<float> n = floats(0, 12, 3), t = floats(0, 60, 4);
    EXPECT_NEAR(0.0f, n[0], kNear);
    EXPECT_NEAR(0.6f, n[1], kNear);
    EXPECT_NEAR(0.8f, n[2], kNear);
    EXPECT_NEAR(0.0f, t[0], kNear);
    EXPECT_NEAR(1.0f, t[1], kNear);
    EXPECT_FLOAT_EQ(0.5f, t[3]);
    // 188 is about 0.5 in linear space, alpha stays 188.
    const uint8_t* colour = vertices.data() + 24;
    // 188 / 255 is about 0.737, which is about 0.503 in linear space and gives the byte 128.
    EXPECT_EQ(128, colour[0]);
    EXPECT_EQ(128, colour[2]);
    EXPECT_EQ(188, colour[3]);
    for (int set = 1; set < 4; ++set)
    {
        const std::vector<float> uv = floats(0, 28 + 8 * set, 2);
        EXPECT_FLOAT_EQ(float(set), uv[0]) << "set " << set;
        EXPECT_FLOAT_EQ(float(10 * set), uv[1]) << "set " << set;
    }
    // The bare mesh's first vertex: the defaults, as they stand.
    n = floats(4, 12, 3);
    t = floats(4, 60, 4);
    // Defaults are not turned with the element: a turned tangent would read (0, 1, 0). The normal
    // along z could not show this, since a turn about z leaves it as it is.
    const float kNormal[3] = {0, 0, -1}, kTangent[4] = {1, 0, 0, -1};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(kNormal[i], n[static_cast<size_t>(i)], kNear) << "normal " << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(kTangent[i], t[static_cast<size_t>(i)], kNear) << "tangent " << i;
    for (int set = 1; set < 4; ++set)
        EXPECT_EQ(std::vector<float>({0.0f, 0.0f}), floats(4, 28 + 8 * set, 2)) << "set " << set;
}
