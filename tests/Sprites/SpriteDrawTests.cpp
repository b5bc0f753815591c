// Sprites drawn on the OpenGL ES device with the built-in sprite shaders,
// checked from pixels read back: simple, tinted, flipped, sliced and tiled
// sprites through their render nodes, batches against single draws, the
// nodes a camera's culling extracts, and masks in the stencil buffer.

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Callbacks/GlobalCallbacks.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Graphics/Sprites/SpriteMask.h"
#include "Runtime/Graphics/Sprites/SpriteRenderNode.h"
#include "Runtime/Graphics/Sprites/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/BuiltinMaterials.h"
#include "Runtime/Shaders/InstancingLayout.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "tests/Sprites/SpriteDrawTestSupport.h"

namespace sprite_draw_tests
{

namespace
{
typedef std::vector<int> RGBA;
const RGBA kBlack = {0, 0, 0, 255};
const RGBA kRed = {255, 0, 0, 255};
const RGBA kGreen = {0, 255, 0, 255};
const ColorRGBA32 kR(255, 0, 0, 255), kG(0, 255, 0, 255);

// Allows a difference of 1 in 255 per channel for rounding. The ASSERT leaves only this helper, so
// a test goes on to its next pixel after a failure.
void ExpectPixel(const RGBA& expected, const RGBA& actual, const char* where)
{
    ASSERT_EQ(4u, actual.size());
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(expected[static_cast<size_t>(c)], actual[static_cast<size_t>(c)], 1) << where << " channel " << c;
}

// Adds what the drawing tests share: textures, renderers, and the steps from a renderer to a node
// to a draw. The default sprite material is common to all renderers that are given no other, and
// ApplySpritePass applies that one.
class SpritePixelTest : public SpriteDrawTest
{
protected:
    // A 4 x 4 texture, left half red and right half green.
    Texture2D* HalvesTexture()
    {
        std::vector<ColorRGBA32> pixels;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                pixels.push_back(x < 2 ? kR : kG);
        return Uploaded(MakeTexture(4, 4, pixels));
    }
    Texture2D* Uploaded(Texture2D* texture)
    {
        // Handing back the same texture lets the call wrap MakeTexture inside the arguments of
        // MakeSprite.
        texture->Apply(false, false);
        return texture;
    }
    SpriteRenderer* MakeRenderer(const char* name, Sprite* sprite, const Vector3f& position, Material* material = nullptr)
    {
        GameObject* go = CreateGameObjectWithComponents(name, {"Transform", "SpriteRenderer"});
        go->QueryComponent<Transform>()->SetPosition(position);
        SpriteRenderer* renderer = go->QueryComponent<SpriteRenderer>();
        // The slot has to exist before a material can be put in it. Material and sprite are both
        // passed as instance IDs, not as pointers.
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt((material ? material : DefaultMaterial())->GetInstanceID(), 0);
        renderer->SetSprite(sprite->GetInstanceID());
        return renderer;
    }
    Material* DefaultMaterial()
    {
        // Made on first use and kept for the test, so that renderers and ApplySpritePass meet in
        // the same material; a new one per renderer would also give each its own shared data.
        if (m_Material == nullptr)
            m_Material = SpriteMaterial();
        return m_Material;
    }
    // The sprite pass's channel mask (the pass is applied on the device).
    int32_t ApplySpritePass()
    {
        ShaderPassContext context;
        // The result is the mask that the draw callbacks take as their channels, or -1 when the
        // pass could not be applied, which callers check before drawing.
        return DefaultMaterial()->SetPass(0, context, 0);
    }
    // Draws the node as the render loop would: its matrix on the device,
    // then its draw-single callback.
    void DrawNode(const RenderNodeQueue& queue, int index, int32_t channels)
    {
        // The pass must be applied already, since the channels passed in come from applying it.
        // The callback gets only the index and finds the rest in the queue.
        const RenderNode& node = queue.GetNode(index);
        device->SetWorldMatrixAndType(node.worldMatrix, static_cast<int>(node.transformType));
        ASSERT_NE(nullptr, node.drawSingle);
        node.drawSingle(queue, static_cast<uint32_t>(index), channels, 0);
    }
    // One renderer drawn through its own node.
    void DrawAlone(SpriteRenderer& renderer)
    {
        // The page buffer takes its pages from the queue's allocator, so it is declared after the
        // queue and destroyed before it.
        RenderNodeQueue queue(kMemTempAlloc);
        LinearPageBuffer buffer(queue.GetPageAllocator());
        const int32_t index = renderer.AddAsRenderNode(queue, buffer);
        // AddAsRenderNode answers -1 when the renderer yields no node.
        ASSERT_NE(-1, index);
        // This applies the default sprite material whatever the renderer's slot holds, so a
        // renderer with another material needs its own SetPass and DrawNode instead.
        const int32_t channels = ApplySpritePass();
        ASSERT_NE(-1, channels);
        DrawNode(queue, index, channels);
        // Cleanup gives back the references that the node took on the sprite's mesh and buffers.
        queue.Cleanup();
    }

    Material* m_Material = nullptr;
};
} // namespace

TEST_F(SpritePixelTest, SimpleSpriteDrawsItsTextureWhereItsTransformIs)
{
    // 4 texels at 0.25 texels per unit make 16 units. With the pivot in the lower left corner at
    // (8, 8) the sprite covers 8..24 both ways, red up to 16 and green from there.
    Sprite* sprite = MakeSprite(HalvesTexture(), Rectf(0, 0, 4, 4), Vector2f(0, 0), 0.25f);
    SpriteRenderer* renderer = MakeRenderer("Halves", sprite, Vector3f(8, 8, 0));
    DrawAlone(*renderer);
    ExpectPixel(kRed, Pixel(10, 16), "left half");
    ExpectPixel(kGreen, Pixel(22, 16), "right half");
    ExpectPixel(kBlack, Pixel(4, 4), "below the sprite");
    ExpectPixel(kBlack, Pixel(26, 26), "above the sprite");
}

TEST_F(SpritePixelTest, ColourTintsAndFlipsMirrorTheVertices)
{
    // The pivot is the centre, so at (16, 16) the sprite covers 8..24 again, and a flip swaps the
    // halves without moving the outline.
    Sprite* sprite = MakeSprite(HalvesTexture(), Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f), 0.25f);
    SpriteRenderer* renderer = MakeRenderer("Tinted", sprite, Vector3f(16, 16, 0));
    renderer->SetColor(ColorRGBAf(0, 1, 1, 1));
    DrawAlone(*renderer);
    // Red times cyan is black with full alpha, the same as the cleared target. That the sprite was
    // drawn at all is shown by the green half below.
    ExpectPixel(kBlack, Pixel(10, 16), "red times cyan");
    ExpectPixel(kGreen, Pixel(22, 16), "green times cyan");

    renderer->SetColor(ColorRGBAf(1, 1, 1, 1));
    renderer->SetFlipX(true);
    // Without the clear the tinted draw would still lie under the second one.
    Clear();
    DrawAlone(*renderer);
    ExpectPixel(kGreen, Pixel(10, 16), "mirrored left");
    ExpectPixel(kRed, Pixel(22, 16), "mirrored right");
}

TEST_F(SpritePixelTest, ABatchDrawsWhatSingleDrawsDrawInOneGo)
{
    Sprite* sprite = MakeSprite(HalvesTexture(), Rectf(0, 0, 4, 4), Vector2f(0, 0), 0.25f);
    SpriteRenderer* low = MakeRenderer("Low", sprite, Vector3f(0, 0, 0));
    SpriteRenderer* high = MakeRenderer("High", sprite, Vector3f(16, 16, 0));
    high->SetColor(ColorRGBAf(0, 1, 1, 1));
    high->SetFlipX(true);

    RenderNodeQueue queue(kMemTempAlloc);
    LinearPageBuffer buffer(queue.GetPageAllocator());
    // The indices are asserted because the batch entries below name the nodes by them.
    ASSERT_EQ(0, low->AddAsRenderNode(queue, buffer));
    ASSERT_EQ(1, high->AddAsRenderNode(queue, buffer));
    // A node made for one renderer batches but is never instanced.
    EXPECT_EQ(kRenderNodeDynamicBatching, queue.GetNode(0).batchFlags);
    const int32_t channels = ApplySpritePass();
    ASSERT_NE(-1, channels);
    // The first value of an entry is the index of its node in the queue.
    BatchRendererEntry entries[2] = {{0, 0}, {1, 0}};
    RenderMultipleArgs args;
    args.entries = entries;
    args.count = 2;
    args.dynamicBatching = true;
    args.notMultiPass = true;
    args.instancing = nullptr;
    // The statistics add up over draws, so they are reset before each measured one.
    GetSpriteDrawStats() = SpriteDrawStats();
    ASSERT_EQ(&SpriteRenderNodeDrawBatch, queue.GetNode(0).drawMultiple);
    queue.GetNode(0).drawMultiple(queue, args, channels);
    EXPECT_EQ(1, GetSpriteDrawStats().batches);
    EXPECT_EQ(2, GetSpriteDrawStats().batchedSprites);
    EXPECT_EQ(0, GetSpriteDrawStats().singleDraws);
    // The high one is mirrored about its pivot, its left edge: it covers
    // 0..16 across, its right half's green on the left.
    const RGBA batched[] = {Pixel(2, 8), Pixel(14, 8), Pixel(2, 24), Pixel(14, 24), Pixel(24, 24), Pixel(24, 8)};
    ExpectPixel(kRed, batched[0], "low, left");
    ExpectPixel(kGreen, batched[1], "low, right");
    ExpectPixel(kGreen, batched[2], "high, mirrored green");
    ExpectPixel(kBlack, batched[3], "high, mirrored red tinted cyan");
    ExpectPixel(kBlack, batched[4], "right of the mirrored one");
    ExpectPixel(kBlack, batched[5], "right of the low one");

    // Without dynamic batching every sprite is drawn alone, to the same pixels.
    Clear();
    args.dynamicBatching = false;
    GetSpriteDrawStats() = SpriteDrawStats();
    // The target was cleared and the pass is applied anew, so the second run starts from the same
    // state as the first.
    queue.GetNode(0).drawMultiple(queue, args, ApplySpritePass());
    EXPECT_EQ(0, GetSpriteDrawStats().batches);
    EXPECT_EQ(2, GetSpriteDrawStats().singleDraws);
    const RGBA single[] = {Pixel(2, 8), Pixel(14, 8), Pixel(2, 24), Pixel(14, 24), Pixel(24, 24), Pixel(24, 8)};
    // The two ways of drawing are compared exactly, without the tolerance of ExpectPixel.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(batched[i], single[i]) << "pixel " << i;
    queue.Cleanup();
}

// A run of batched sprites ends before a sprite past the per-sprite limits
// (drawn alone), before a different mask interaction and before the run's
// own vertex limit.
TEST_F(SpritePixelTest, BatchRunsStopAtTheSpriteAndBatchLimits)
{
    // Sprite geometry of `vertices` vertices and one triangle.
    auto makeData = [](uint32_t vertices) {
        // The caller owns the result and deletes it. No pixel is read in this test, so the
        // vertices get no positions; only their number matters.
        SpriteRenderData* data = new SpriteRenderData();
        MeshSharedData* mesh = data->AcquireUniqueSharedMeshData();
        ResizeSpriteVertices(*mesh, vertices);
        ResizeSpriteIndices(*mesh, 3);
        const uint16_t triangle[3] = {0, 1, 2};
        // The copy relies on ResizeSpriteIndices having made room for the three indices.
        std::memcpy(mesh->m_IndexBuffer.data(), triangle, sizeof(triangle));
        mesh->m_SubMeshes.clear();
        SubMesh sub;
        sub.indexCount = 3;
        sub.vertexCount = vertices;
        mesh->m_SubMeshes.push_back(sub);
        // Gives back the reference that AcquireUniqueSharedMeshData handed out; the render data
        // keeps the mesh alive through its own.
        mesh->Release();
        return data;
    };
    // The two vectors run in parallel, one element per sprite, and the three numbers are the
    // statistics expected after the draw.
    struct Case
    {
        std::vector<uint32_t> vertices;
        std::vector<int> masks;
        int batches, batched, single;
    };
    // In the first case two sprites form a run, the one of 301 vertices is drawn alone, and the
    // last forms a run of one, which still counts as a batch: 2 batches, 3 batched, 1 single. In
    // the last case 218 sprites reach 65400 vertices; the 219th would make 65700, so it starts a
    // second batch.
    const Case cases[] = {
        {{4, 4, 301, 4}, {0, 0, 0, 0}, 2, 3, 1},        // 301 vertices: alone, between two runs
        {{4, 4, 4, 4}, {0, 0, 1, 1}, 2, 4, 0},          // the mask interaction changes
        {{300, 300, 300, 300}, {0, 0, 0, 0}, 1, 4, 0},  // at the limits, one run
        // 219 x 300 vertices: the run stops at 65400, below 65535.
        {std::vector<uint32_t>(219, 300), std::vector<int>(219, 0), 2, 219, 0},
    };
    const float white[4] = {1, 1, 1, 1};
    const int32_t channels = ApplySpritePass();
    ASSERT_NE(-1, channels);
    for (const Case& c : cases)
    {
        std::vector<SpriteRenderData*> data;
        // Both vectors get their full size up front, because each node keeps a pointer to its
        // element of nodeData and growing the vector would move those elements.
        std::vector<SpriteDrawNode> nodes(c.vertices.size());
        std::vector<SpriteRenderNodeData> nodeData(c.vertices.size());
        std::vector<int> entries;
        for (size_t i = 0; i < c.vertices.size(); ++i)
        {
            data.push_back(makeData(c.vertices[i]));
            nodeData[i].Fill(*data.back(), white, false, false, c.masks[i], nullptr);
            nodes[i].data = &nodeData[i];
            // The entries are indices into the nodes, here simply in order.
            entries.push_back(static_cast<int>(i));
        }
        GetSpriteDrawStats() = SpriteDrawStats();
        DrawSpriteNodeBatch(nodes.data(), entries.data(), static_cast<int>(entries.size()), static_cast<uint32_t>(channels), true);
        EXPECT_EQ(c.batches, GetSpriteDrawStats().batches);
        EXPECT_EQ(c.batched, GetSpriteDrawStats().batchedSprites);
        EXPECT_EQ(c.single, GetSpriteDrawStats().singleDraws);
        for (size_t i = 0; i < data.size(); ++i)
        {
            // The node data lets go of what it took from the render data in Fill before that
            // render data is deleted.
            nodeData[i].Release();
            delete data[i];
        }
    }
}

// A pass that reads no colour, normal or tangent batches flipped sprites
// with the flips in their matrices: each mirrors about its pivot, its
// lower left corner, composed with its transform's own mirroring, as it
// does drawn alone. (The pass culls back faces: a single mirroring is
// paired with a mirrored scale so that every sprite faces the camera.)
TEST_F(SpritePixelTest, FlipsOfAPositionOnlyBatchMirrorLikeSingleDraws)
{
    // The shader name alone does not show that the pass reads only positions; the channel check
    // after SetPass does.
    Material* material = Material::CreateMaterial(BuiltinShader("Unlit/Color"), 0);
    material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(0, 1, 1, 1));
    // 4 x 4 texels at 0.5 per unit: 8 x 8 pixels from the position up and right.
    Sprite* sprite = MakeSprite(HalvesTexture(), Rectf(0, 0, 4, 4), Vector2f(0, 0), 0.5f);
    struct Case
    {
        int x, y;
        bool flipX, flipY;
        Vector3f scale;
        int insideX, insideY; // from the position
    };
    // The second sprite flips x and has a y scale of -1, so from (24, 8) it covers 16..24 across
    // and 0..8 up. Its inside point is (20, 4), and the point opposite the pivot, (28, 12), stays
    // black. The third does the same with the axes swapped, from (8, 24). The fourth is flipped
    // both ways, which mirrors twice and needs no mirrored scale.
    const Case cases[] = {{8, 8, false, false, Vector3f(1, 1, 1), 4, 4},
                          {24, 8, true, false, Vector3f(1, -1, 1), -4, -4},
                          {8, 24, false, true, Vector3f(-1, 1, 1), -4, -4},
                          {24, 24, true, true, Vector3f(1, 1, 1), -4, -4}};
    RenderNodeQueue queue(kMemTempAlloc);
    LinearPageBuffer buffer(queue.GetPageAllocator());
    BatchRendererEntry entries[4];
    for (int i = 0; i < 4; ++i)
    {
        const Case& c = cases[i];
        SpriteRenderer* renderer = MakeRenderer("Flipped", sprite, Vector3f(float(c.x), float(c.y), 0), material);
        renderer->GetGameObject().QueryComponent<Transform>()->SetLocalScale(c.scale);
        renderer->SetFlipX(c.flipX);
        renderer->SetFlipY(c.flipY);
        entries[i] = {static_cast<uint32_t>(renderer->AddAsRenderNode(queue, buffer)), 0};
    }
    ShaderPassContext context;
    // The renderers use their own material, so its pass is applied here and not the one of
    // ApplySpritePass.
    const int32_t channels = material->SetPass(0, context, 0);
    ASSERT_NE(-1, channels);
    // Guards the premise of the test: with one of these channels in the mask, the batch would not
    // be the position-only kind that carries flips in matrices.
    ASSERT_EQ(0, channels & ((1 << kShaderChannelColor) | (1 << kShaderChannelNormal) | (1 << kShaderChannelTangent)));
    // Inside each sprite and across its pivot from there, outside it.
    auto sample = [&]() {
        std::vector<RGBA> seen;
        for (const Case& c : cases)
        {
            seen.push_back(Pixel(c.x + c.insideX, c.y + c.insideY));
            seen.push_back(Pixel(c.x - c.insideX, c.y - c.insideY));
        }
        return seen;
    };
    RenderMultipleArgs args;
    args.entries = entries;
    args.count = 4;
    args.dynamicBatching = true;
    args.notMultiPass = true;
    args.instancing = nullptr;
    GetSpriteDrawStats() = SpriteDrawStats();
    queue.GetNode(0).drawMultiple(queue, args, channels);
    // Four sprites with different flips and scales still make a single batch.
    EXPECT_EQ(1, GetSpriteDrawStats().batches);
    const std::vector<RGBA> batched = sample();
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        ExpectPixel({0, 255, 255, 255}, batched[2 * i], "inside");
        ExpectPixel(kBlack, batched[2 * i + 1], "outside");
    }
    Clear();
    args.dynamicBatching = false;
    GetSpriteDrawStats() = SpriteDrawStats();
    // With dynamic batching off the same entries go out as four single draws, after a clear and
    // with the pass applied again.
    queue.GetNode(0).drawMultiple(queue, args, material->SetPass(0, context, 0));
    EXPECT_EQ(4, GetSpriteDrawStats().singleDraws);
    // Compares all eight sampled pixels exactly, so the single draws need no expected colours of
    // their own.
    EXPECT_EQ(batched, sample());
    queue.Cleanup();
}

TEST_F(SpritePixelTest, SlicedSpriteKeepsItsBordersAndStretchesItsCentre)
{
    // A red ring of one texel around a green centre.
    std::vector<ColorRGBA32> pixels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            pixels.push_back(x == 0 || x == 3 || y == 0 || y == 3 ? kR : kG);
    // The last vector gives each border one texel, which at 0.25 texels per unit is 4 units wide.
    Sprite* sprite = MakeSprite(Uploaded(MakeTexture(4, 4, pixels)), Rectf(0, 0, 4, 4), Vector2f(0, 0), 0.25f, Vector4f(1, 1, 1, 1));
    SpriteRenderer* renderer = MakeRenderer("Sliced", sprite, Vector3f(4, 4, 0));
    renderer->SetDrawMode(kSpriteDrawModeSliced);
    // The size of 24 replaces the natural 16 units, so the sprite covers 4..28. The borders stay
    // at 4..8 and 24..28, and the centre stretches from 8 units to 16.
    renderer->SetSize(Vector2f(24, 24));
    DrawAlone(*renderer);
    ExpectPixel(kRed, Pixel(6, 16), "left border");
    ExpectPixel(kRed, Pixel(26, 16), "right border");
    ExpectPixel(kRed, Pixel(16, 6), "bottom border");
    ExpectPixel(kRed, Pixel(16, 26), "top border");
    ExpectPixel(kGreen, Pixel(16, 16), "centre");
    // Tells slicing from plain stretching: a stretched texture would have texels of 6 units and a
    // ring over 4..10 and 22..28, so this pixel would be red.
    ExpectPixel(kGreen, Pixel(9, 22), "centre near a corner");
    ExpectPixel(kBlack, Pixel(2, 2), "outside");
}

TEST_F(SpritePixelTest, TiledSpriteRepeatsItsTexture)
{
    // Both rows are red then green, so a tile looks the same at any height.
    std::vector<ColorRGBA32> pixels = {kR, kG, kR, kG};
    Sprite* sprite = MakeSprite(Uploaded(MakeTexture(2, 2, pixels)), Rectf(0, 0, 2, 2), Vector2f(0, 0), 0.25f);
    SpriteRenderer* renderer = MakeRenderer("Tiled", sprite, Vector3f(0, 0, 0));
    renderer->SetDrawMode(kSpriteDrawModeTiled);
    // 2 texels at 0.25 per unit make a tile of 8 units, so 32 x 8 holds four whole tiles in one
    // row.
    renderer->SetSize(Vector2f(32, 8));
    DrawAlone(*renderer);
    for (int tile = 0; tile < 4; ++tile)
    {
        // Tile 2, for example, starts at 16: its red is sampled at 18 and its green at 22.
        ExpectPixel(kRed, Pixel(tile * 8 + 2, 4), "left of a tile");
        ExpectPixel(kGreen, Pixel(tile * 8 + 6, 4), "right of a tile");
    }
    ExpectPixel(kBlack, Pixel(4, 12), "above the tiles");
}

// Extraction takes the references of many nodes of one sprite in blocks:
// while the nodes live the sprite's records count exactly one per node
// more, and after their cleanup none.
TEST_F(SpritePixelTest, NodesOfOneSpriteHoldOneReferenceEach)
{
    GetScreenManager().SetScreenSize(64, 64);
    GameObject* cameraObject = CreateGameObjectWithComponents("Camera", {"Transform", "Camera"});
    // The camera stands at z = -20 in front of the sprites, which lie in the plane z = 0.
    cameraObject->QueryComponent<Transform>()->SetPosition(Vector3f(16, 16, -20));
    Camera* camera = cameraObject->QueryComponent<Camera>();
    Sprite* sprite = MakeSprite(HalvesTexture(), Rectf(0, 0, 4, 4), Vector2f(0, 0), 0.25f);
    const int kRenderers = 100; // more than one block of references
    // The remainder and the quotient by 10 spread the sprites over a grid of 10 x 10 units, near
    // enough to the camera's axis for all of them to be culled in. The count of nodes below
    // depends on that.
    for (int i = 0; i < kRenderers; ++i)
        MakeRenderer("Same", sprite, Vector3f(float(i % 10), float(i / 10), 0));
    CullingResults results;
    camera->Cull(results);
    SpriteRenderData& data = sprite->GetRenderData();
    // Read after culling and before extraction, so that the differences below come from the nodes
    // alone and not from anything culling holds.
    const int32_t shared = data.GetMeshData().refCount.load();
    const int32_t buffers = data.GetDeviceBuffers()->refCount.load();
    RenderNodeQueue queue(kMemTempAlloc);
    ASSERT_TRUE(RenderNodeQueue::ExtractCullingResults(results, 0, queue));
    ASSERT_EQ(kRenderers, queue.GetNodeCount());
    // The mesh data and the device buffers are counted apart, and each node has to hold one
    // reference on both.
    EXPECT_EQ(shared + kRenderers, data.GetMeshData().refCount.load());
    EXPECT_EQ(buffers + kRenderers, data.GetDeviceBuffers()->refCount.load());
    // Exactly the references taken must come back: one too few would leak the sprite's data, one
    // too many would free it while the sprite still uses it.
    queue.Cleanup();
    EXPECT_EQ(shared, data.GetMeshData().refCount.load());
    EXPECT_EQ(buffers, data.GetDeviceBuffers()->refCount.load());
}

TEST_F(SpritePixelTest, CulledSpritesBecomeNodesThatDrawWhereTheyAreNow)
{
    GetScreenManager().SetScreenSize(64, 64);
    GameObject* cameraObject = CreateGameObjectWithComponents("Camera", {"Transform", "Camera"});
    cameraObject->QueryComponent<Transform>()->SetPosition(Vector3f(16, 16, -20));
    Camera* camera = cameraObject->QueryComponent<Camera>();

    Sprite* sprite = MakeSprite(HalvesTexture(), Rectf(0, 0, 4, 4), Vector2f(0, 0), 0.25f);
    SpriteRenderer* renderer = MakeRenderer("Mover", sprite, Vector3f(0, 0, 0));
    // At z = -50 this one is behind the camera, which stands at -20, so one node is expected and
    // not two.
    MakeRenderer("Behind", sprite, Vector3f(0, 0, -50));
    // Moved after it was added: culling brings its bounds up to date first.
    renderer->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(16, 0, 0));

    CullingResults results;
    camera->Cull(results);
    RenderNodeQueue queue(kMemTempAlloc);
    ASSERT_TRUE(RenderNodeQueue::ExtractCullingResults(results, 0, queue));
    ASSERT_EQ(1, queue.GetNodeCount());
    const RenderNode& node = queue.GetNode(0);
    EXPECT_EQ(renderer->GetInstanceID(), node.rendererInstanceID);
    EXPECT_EQ(sprite->GetSpriteID(), node.kindValue);
    // Unlike a node from AddAsRenderNode, one extracted from culling results may also be
    // instanced.
    EXPECT_EQ(kRenderNodeDynamicBatching | kRenderNodeInstancing, node.batchFlags);
    EXPECT_EQ(&SpriteRenderNodeDrawSingle, node.drawSingle);
    ASSERT_EQ(1, node.materialCount);
    // The node refers to the material's shared data, not to the material itself.
    EXPECT_EQ(DefaultMaterial()->GetSharedDataForTesting(), node.materials[0].sharedMaterial);
    // The camera only decides which nodes exist. The draw uses the fixture's orthographic
    // matrices, so the sprite at x = 16 covers pixels 16..32.
    DrawNode(queue, 0, ApplySpritePass());
    ExpectPixel(kBlack, Pixel(2, 8), "where the sprite was");
    ExpectPixel(kRed, Pixel(18, 8), "where it is now, left");
    ExpectPixel(kGreen, Pixel(30, 8), "where it is now, right");
    queue.Cleanup();

    // A sprite with two submeshes warns and makes no node.
    MeshSharedData* broken = sprite->GetRenderData().AcquireUniqueSharedMeshData();
    // A second copy of the only submesh is enough to make the sprite's data count as incomplete.
    broken->m_SubMeshes.push_back(broken->m_SubMeshes[0]);
    broken->Release();
    LogCapture::Clear();
    // The sprite is still culled in as before; it is the extraction that turns it down, so the
    // queue, emptied by the cleanup above, stays empty.
    camera->Cull(results);
    RenderNodeQueue::ExtractCullingResults(results, 0, queue);
    EXPECT_EQ(0, queue.GetNodeCount());
    EXPECT_EQ(1, LogCapture::Count("Incomplete mesh data in Sprite. Please reimport or recreate the Sprite."));
    queue.Cleanup();

    // The single renderer's own node is refused without a word.
    LogCapture::Clear();
    LinearPageBuffer buffer(queue.GetPageAllocator());
    // The same broken sprite gives -1 on this path and logs nothing, so a caller learns of it only
    // from the result.
    EXPECT_EQ(-1, renderer->AddAsRenderNode(queue, buffer));
    EXPECT_EQ(0, LogCapture::Count("Incomplete mesh data in Sprite. Please reimport or recreate the Sprite."));
    EXPECT_EQ(0, queue.GetNodeCount());
}

TEST_F(SpritePixelTest, MasksLetSpritesDrawOnlyInsideOrOutsideThem)
{
    // The mask is 16 units wide and its object is never moved, so it covers the lower left quarter
    // of the target, 0..16 both ways.
    Sprite* maskSprite = MakeSprite(Uploaded(MakeTexture(4, 4)), Rectf(0, 0, 4, 4), Vector2f(0, 0), 0.25f);
    GameObject* maskObject = CreateGameObjectWithComponents("Mask", {"Transform", "SpriteMask"});
    SpriteMask* mask = maskObject->QueryComponent<SpriteMask>();
    mask->SetSprite(maskSprite->GetInstanceID());
    Material* maskMaterial = Material::CreateMaterial(BuiltinShader("Sprites/Mask"), 0);
    mask->SetMaterialAt(maskMaterial->GetInstanceID(), 0);

    std::vector<ColorRGBA32> green(16, kG);
    // At 0.125 texels per unit the sprite is 32 units wide and fills the whole target, so where it
    // is missing the mask has kept it out.
    Sprite* sprite = MakeSprite(Uploaded(MakeTexture(4, 4, green)), Rectf(0, 0, 4, 4), Vector2f(0, 0), 0.125f);
    SpriteRenderer* renderer = MakeRenderer("Masked", sprite, Vector3f(0, 0, 0));

    // The back end (increment), the sprite, then the front end (decrement).
    RenderNodeQueue queue(kMemTempAlloc);
    LinearPageBuffer buffer(queue.GetPageAllocator());
    RenderNodeFillArgs args;
    args.lodFade = 0;
    args.nodeIndex = 0;
    args.pageBuffer = &buffer;
    args.fillProbes = false;
    mask->UpdateTransformInfo();
    ASSERT_EQ(1, mask->FillRenderNode(queue, args));
    // The mask has taken nodes 0 and 1, so the count is set to two by hand and the sprite is added
    // as node 2.
    queue.SetCounts(2, 0);
    ASSERT_EQ(2, renderer->AddAsRenderNode(queue, buffer));
    // The lowest and the highest 32-bit keys put the two ends of the mask around whatever is
    // sorted between them.
    EXPECT_EQ(0u, queue.GetNode(0).sortingKey);
    EXPECT_EQ(0xFFFFFFFFu, queue.GetNode(1).sortingKey);

    // Draws in the order 0, 2, 1. The sprite has to come while the mask's increment stands in the
    // stencil buffer; the decrement then takes it back.
    auto drawAll = [&]() {
        ShaderPassContext context;
        int32_t maskChannels = maskMaterial->SetPass(0, context, 0);
        ASSERT_NE(-1, maskChannels);
        DrawNode(queue, 0, maskChannels);
        DrawNode(queue, 2, ApplySpritePass());
        // The sprite's pass has replaced the mask's on the device, so the mask's is applied again
        // before its second draw.
        maskChannels = maskMaterial->SetPass(0, context, 0);
        DrawNode(queue, 1, maskChannels);
    };
    for (int interaction : {kSpriteMaskInteractionInside, kSpriteMaskInteractionOutside, kSpriteMaskInteractionNone})
    {
        SCOPED_TRACE(interaction);
        renderer->SetMaskInteraction(interaction);
        // The node holds its own copy of the interaction, filled in when it was added, so a change
        // to the renderer alone would not reach this draw.
        static_cast<SpriteRenderNodeData*>(queue.GetNode(2).kindData)->maskInteraction = interaction;
        // Also resets the stencil, so that each round counts from 0.
        Clear();
        drawAll();
        // Inside draws at (8, 8) only, outside at the other two points only, and none at all
        // three.
        const bool inside = interaction != kSpriteMaskInteractionOutside;
        const bool outside = interaction != kSpriteMaskInteractionInside;
        ExpectPixel(inside ? kGreen : kBlack, Pixel(8, 8), "inside the mask");
        ExpectPixel(outside ? kGreen : kBlack, Pixel(24, 24), "outside the mask");
        ExpectPixel(outside ? kGreen : kBlack, Pixel(24, 8), "beside the mask");
    }
    queue.Cleanup();
}

// The end of the graphics start-up makes the one material every mask
// uses, before any mask asks for it; a lost one is made again.
TEST_F(SpritePixelTest, GraphicsStartUpMakesTheMaskMaterial)
{
    // Destroying a material that already exists makes sure that the one found below was made by
    // the callback.
    if (Material* old = PPtr<Material>(GetSpriteMaskMaterial()).Dereference())
        DestroyObject(old);
    // Invokes the start-up callbacks themselves instead of a function that makes the material, so
    // their registration is tested too.
    GetEngineCallbacks().initializedEngineGraphics.Invoke();
    Material* material = PPtr<Material>(GetSpriteMaskMaterial()).Dereference();
    ASSERT_NE(nullptr, material);
    // Without a shader map here the material takes the error shader.
    ASSERT_NE(nullptr, material->GetShader());
    // This is the shader that SetUp installed as the default.
    EXPECT_STREQ("Hidden/InternalErrorShader", material->GetShader()->GetName());
    EXPECT_EQ(61u, static_cast<uint32_t>(material->GetHideFlags()));
}

TEST_F(SpritePixelTest, SpritesOfAnInstancedPassDrawInOneCallFromTheirOwnBuffers)
{
    InitInstancingSupport();
    Material* material = Material::CreateMaterial(BuiltinShader("Unlit/Color"), 0);
    material->SetColor(PropertyNameToID("_Color"), ColorRGBAf(0, 1, 1, 1));
    material->SetEnableInstancingVariants(true);
    Sprite* sprite = MakeSprite(HalvesTexture(), Rectf(0, 0, 4, 4), Vector2f(0, 0), 0.5f);
    // Each sprite is 8 units wide, so they cover 1..9 by 1..9, 20..28 by 4..12 and 6..14 by
    // 22..30. None overlaps another or reaches (16, 16).
    const Vector3f places[3] = {{1, 1, 0}, {20, 4, 0}, {6, 22, 0}};
    for (int i = 0; i < 3; ++i)
        MakeRenderer("Instance", sprite, places[i], material);
    // The nodes of the scene's sprite preparation may be instanced.
    GetScreenManager().SetScreenSize(64, 64);
    GameObject* cameraObject = CreateGameObjectWithComponents("Camera", {"Transform", "Camera"});
    cameraObject->QueryComponent<Transform>()->SetPosition(Vector3f(16, 16, -20));
    CullingResults results;
    cameraObject->QueryComponent<Camera>()->Cull(results);
    RenderNodeQueue queue(kMemTempAlloc);
    ASSERT_TRUE(RenderNodeQueue::ExtractCullingResults(results, 0, queue));
    ASSERT_EQ(3, queue.GetNodeCount());
    std::vector<BatchRendererEntry> entries;
    for (uint32_t i = 0; i < 3; ++i)
        entries.push_back(BatchRendererEntry{i, 0});
    ASSERT_EQ(&SpriteRenderNodeDrawBatch, queue.GetNode(0).drawMultiple);

    // The same nodes are drawn twice, first instanced and then batched, and must give the same
    // picture with one draw call each.
    for (bool instancingWanted : {true, false})
    {
        Clear();
        // The device's count runs on across both rounds, so only the difference is compared.
        const int before = device->GetFrameStats().drawCalls;
        BatchRenderer batch(nullptr, queue, true, instancingWanted);
        ShaderPassContext context;
        // This takes a reference, which is held until the flush is done and then released below.
        SharedMaterialData* shared = material->AcquireSharedMaterialData();
        Shader* shader = material->GetShader();
        ShaderPass& pass = *shader->GetShaderLabShader()->GetActiveSubShader().m_Passes[0];
        // The flags of node 0 stand for all three, as they share sprite and material.
        ASSERT_NE(-1, batch.ApplyShaderPass(context, *shared, shader, pass, 0, queue.GetNode(0).batchFlags, false, nullptr));
        // Instancing must be set up exactly when it was asked for; otherwise both rounds could
        // take the same path unnoticed.
        EXPECT_EQ(instancingWanted, batch.GetInstancing() != nullptr);
        for (const BatchRendererEntry& entry : entries)
            batch.Add(entry);
        // Draws the entries that Add has gathered, so the draw calls can be counted only after it.
        batch.Flush(kBreakEndOfList);
        shared->Release();
        EXPECT_EQ(1, device->GetFrameStats().drawCalls - before) << "instanced or batched, one draw";
        // 4 x 4 texels at 0.5 per unit: each sprite covers 8 x 8 pixels.
        ExpectPixel({0, 255, 255, 255}, Pixel(5, 5), "first");
        ExpectPixel({0, 255, 255, 255}, Pixel(24, 8), "second");
        ExpectPixel({0, 255, 255, 255}, Pixel(10, 26), "third");
        ExpectPixel(kBlack, Pixel(16, 16), "between them");
    }
    queue.Cleanup();
}

// A renderer whose slot names no material, or a material that is gone,
// draws with the empty built-in material once graphics start-up made it,
// and with the renderer default before that; its queue is -1.
TEST_F(SpritePixelTest, AMissingMaterialDrawsWithTheEmptyBuiltinMaterial)
{
    Sprite* sprite = MakeSprite(HalvesTexture(), Rectf(0, 0, 4, 4), Vector2f(0, 0), 0.25f);
    SpriteRenderer* renderer = MakeRenderer("Bare", sprite, Vector3f(8, 8, 0));
    // Puts the ID into slot 0, makes a node in a queue of its own and returns a copy of the node's
    // material entry. The check on the index is an EXPECT because a fatal gtest assertion cannot
    // be used where a value is returned; an index of -1 then yields an empty entry.
    auto slotMaterial = [&](int32_t materialID) {
        renderer->SetMaterialAt(materialID, 0);
        RenderNodeQueue queue(kMemTempAlloc);
        LinearPageBuffer buffer(queue.GetPageAllocator());
        const int32_t index = renderer->AddAsRenderNode(queue, buffer);
        EXPECT_NE(-1, index);
        const RenderNodeMaterial entry = index < 0 ? RenderNodeMaterial{} : queue.GetNode(index).materials[0];
        // The copied entry outlives the node, so its shared data pointer may be compared
        // afterwards but not followed.
        queue.Cleanup();
        return entry;
    };
    // Has to run before CreateEmptyMaterial, as it checks what is used while there is no empty
    // material.
    const RenderNodeMaterial before = slotMaterial(0);
    EXPECT_EQ(Material::GetDefaultMaterialForRenderer()->GetSharedDataForTesting(), before.sharedMaterial);
    EXPECT_EQ(-1, before.customRenderQueue);

    CreateEmptyMaterial();
    ASSERT_NE(nullptr, GetEmptyMaterial());
    // 0 names no material, and 987654 is an ID with no material behind it; both must end at the
    // same fallback.
    for (int32_t id : {0, 987654})
    {
        const RenderNodeMaterial entry = slotMaterial(id);
        EXPECT_EQ(GetEmptyMaterial()->GetSharedDataForTesting(), entry.sharedMaterial) << id;
        EXPECT_EQ(-1, entry.customRenderQueue) << id;
    }
}

}  // namespace sprite_draw_tests
