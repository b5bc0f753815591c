/*
 * Exercises the sprite renderer, the sprite mask, the sorting group registry and the renderer's
 * animation binding on a runtime that is started for each test and stopped after it. Most tests
 * build a texture, cut a sprite from it, attach the sprite to a new renderer and compare what the
 * getters report with sizes worked out by hand. States that a load would bring are made by
 * patching the serialized bytes and reading them back into the same object. The animation tests
 * share one static recorder, which has to be installed before the runtime starts and removed after
 * it stops.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/Sprites/SortingGroupRegistry.h"
#include "Runtime/Graphics/Sprites/SpriteMask.h"
#include "Runtime/Graphics/Sprites/SpriteRenderNode.h"
#include "Runtime/Graphics/Sprites/SpriteRenderer.h"
#include "Runtime/Graphics/Sprites/SpriteRendererAnimationBinding.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Sprites/SpriteTestSupport.h"

namespace
{
// Adds renderer helpers to the runtime, texture and sprite helpers of the base fixture.
class SpriteRendererTest : public SpriteTest
{
protected:
    // A null sprite is passed on as instance ID 0, so even a renderer without a sprite has gone
    // through SetSprite once. The game object gets a Transform as well, which the scale tests
    // fetch from it.
    SpriteRenderer* MakeRenderer(Sprite* sprite)
    {
        GameObject* go = CreateGameObjectWithComponents("Renderer", {"Transform", "SpriteRenderer"});
        SpriteRenderer* renderer = go->QueryComponent<SpriteRenderer>();
        renderer->SetSprite(sprite ? sprite->GetInstanceID() : 0);
        return renderer;
    }
    // Byte positions, from the end of the stored form, of two fields.
    static constexpr size_t kMaskInteractionFromEnd = 4, kDrawModeFromEnd = 28;
    // Writes the renderer, replaces the 32-bit field at the position and
    // reads the bytes back into it, as a load would.
    void RewriteStored(SpriteRenderer& renderer, size_t fromEnd, int32_t value)
    {
        // The same transfer function runs in both directions, so the bytes have the layout the
        // reader expects and the patched field is the one difference. Writing has to be completed
        // before the patch, because the position is counted back from the final size of the
        // buffer.
        dynamic_array<UInt8> bytes(kMemTempAlloc);
        MemoryCacheWriter out(bytes);
        BinaryStreamWriter writer;
        writer.GetCachedWriter().InitWrite(out);
        renderer.VirtualRedirectTransfer(writer);
        writer.GetCachedWriter().CompleteWriting();
        // The last fields are draw mode (4 bytes), size (8), threshold (4), tile mode (4), the
        // assigned flag padded to 4 and mask interaction (4). Mask interaction therefore starts 4
        // bytes from the end and draw mode 4 + 8 + 4 + 4 + 4 + 4 = 28. A field added, removed or
        // resized after the draw mode shifts these positions, and the patch would then land in
        // another field without an error.
        memcpy(bytes.data() + bytes.size() - fromEnd, &value, 4);
        MemoryCacheReader in(bytes);
        BinaryStreamReader reader;
        reader.GetCachedReader().InitRead(in, 0, bytes.size());
        renderer.VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
    }
    // Compares x and y within 1e-5; depth is left to the caller.
    void ExpectBox(const AABB& box, float minX, float maxX, float minY, float maxY)
    {
        EXPECT_NEAR(box.GetMin().x, minX, 1e-5f);
        EXPECT_NEAR(box.GetMax().x, maxX, 1e-5f);
        EXPECT_NEAR(box.GetMin().y, minY, 1e-5f);
        EXPECT_NEAR(box.GetMax().y, maxY, 1e-5f);
    }
};
} // namespace

// Pins the values a renderer has when nothing but an empty sprite has been assigned, so a changed
// default shows up here first.
TEST_F(SpriteRendererTest, NewRendererDefaults)
{
    SpriteRenderer* renderer = MakeRenderer(nullptr);
    EXPECT_EQ(renderer->GetDrawMode(), kSpriteDrawModeSimple);
    EXPECT_EQ(renderer->GetSize().x, 1.0f);
    EXPECT_EQ(renderer->GetAdaptiveModeThreshold(), 0.5f);
    EXPECT_EQ(renderer->GetColor().g, 1.0f);
    EXPECT_FALSE(renderer->GetFlipX());
    EXPECT_EQ(renderer->GetMaskInteraction(), kSpriteMaskInteractionNone);
    EXPECT_EQ(renderer->GetCastShadows(), 0);
    EXPECT_FALSE(renderer->GetReceiveShadows());
    EXPECT_EQ(renderer->GetRendererType(), kRendererSprite);
    EXPECT_EQ(GetSlicedRenderDataCount(), 1);
}

// The property names a renderer sets follow the name table across a restart
// of the runtime, as between the tests of one program.
TEST_F(SpriteRendererTest, PropertiesKeepTheirNamesAfterARestart)
{
    // Asking for the sheet before the restart makes the first runtime resolve the property names,
    // so any id kept from it would be stale in the second one.
    Sprite* first = MakeSprite(MakeTexture(4, 4), Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f));
    ASSERT_NE(nullptr, MakeRenderer(first)->GetPropertySheet());
    // The fixture's own functions are called by hand. The framework still calls TearDown at the
    // end of the test, so the pair must stay in this order to leave starts and stops balanced.
    // Objects made before this point belong to the stopped runtime and are not used again.
    TearDown();
    SetUp();
    // Names this table meets first move every later id.
    for (const char* name : {"_ShiftA", "_ShiftB", "_ShiftC"})
        PropertyNameToID(name);
    // The ids are looked up anew through PropertyNameToID, and -1 means the sheet has no such
    // property. A sheet filled under ids from before the restart would miss these lookups.
    Sprite* sprite = MakeSprite(MakeTexture(4, 2), Rectf(0, 0, 4, 2), Vector2f(0.5f, 0.5f));
    const ShaderPropertySheet* sheet = MakeRenderer(sprite)->GetPropertySheet();
    ASSERT_NE(nullptr, sheet);
    EXPECT_NE(-1, sheet->FindTextureOffset(PropertyNameToID("_MainTex")));
    EXPECT_NE(-1, sheet->FindVectorIndex(PropertyNameToID("_MainTex_TexelSize")));
    EXPECT_NE(-1, sheet->FindFloatOffset(PropertyNameToID("_MaskInteractionEnabled")));
}

// The sprite is 1 x 1 unit (100 pixels at 100 per unit), but in sliced mode the bounds follow the
// renderer's size of 2 x 1. A centre pivot gives x from -1 to 1 and y from -0.5 to 0.5.
TEST_F(SpriteRendererTest, BoundsOfTheDrawModesAndFlips)
{
    Texture2D* texture = MakeTexture(100, 100);
    Sprite* centred = MakeSprite(texture, Rectf(0, 0, 100, 100), Vector2f(0.5f, 0.5f));
    SpriteRenderer* renderer = MakeRenderer(centred);
    renderer->SetSize(Vector2f(2, 1));
    renderer->SetDrawMode(kSpriteDrawModeSliced);
    const AABB box = renderer->GetSpriteBounds(true);
    ExpectBox(box, -1, 1, -0.5f, 0.5f);
    EXPECT_FLOAT_EQ(box.GetExtent().z, 0.1f);

    // With the pivot in the corner the box would run from 0 to 2 in x; the flip mirrors it about
    // the pivot to -2 to 0, and y stays 0 to 1. The size set earlier survives the change of
    // sprite.
    Sprite* corner = MakeSprite(texture, Rectf(0, 0, 100, 100), Vector2f(0, 0));
    renderer->SetSprite(corner->GetInstanceID());
    renderer->SetFlipX(true);
    ExpectBox(renderer->GetSpriteBounds(true), -2, 0, 0, 1);
    // The drawn geometry is the generated one of the size.
    SpriteRenderData* drawn = renderer->GetRenderDataForDrawing();
    ASSERT_EQ(drawn, renderer->GetPrivateRenderData());
    EXPECT_EQ(drawn->GetMeshData().m_VertexData.GetVertexCount(), 4u);
}

// A scale of (-2, 1, 1) is both non-uniform and mirrored. The comparison is for equality, so a
// mirror bit added to the type would fail it.
TEST_F(SpriteRendererTest, TransformTypeKeepsTheScaleKindButNeverTheMirror)
{
    SpriteRenderer* renderer = MakeRenderer(MakeSprite(MakeTexture(4, 4), Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f)));
    renderer->GetGameObject().QueryComponent<Transform>()->SetLocalScale(Vector3f(-2, 1, 1));
    // The matrix itself is not needed; it is requested after the scale change and before the
    // render data is read.
    renderer->GetWorldMatrix();
    EXPECT_EQ(renderer->GetRenderData().transformType, static_cast<uint32_t>(kNonUniformScaleTransform));
}

// The first sprite given to an empty renderer sets the size: 100 x 50 pixels at 100 per unit is 1
// x 0.5. The second sprite is 0.1 units high, yet the height stays 0.5, because going from one
// sprite to another keeps the size.
TEST_F(SpriteRendererTest, SpriteAssignmentSizesAndForgetting)
{
    Texture2D* texture = MakeTexture(100, 50);
    Sprite* wide = MakeSprite(texture, Rectf(0, 0, 100, 50), Vector2f(0.5f, 0.5f));
    Sprite* small = MakeSprite(texture, Rectf(0, 0, 10, 10), Vector2f(0.5f, 0.5f));
    SpriteRenderer* renderer = MakeRenderer(nullptr);
    renderer->SetSprite(wide->GetInstanceID());
    EXPECT_FLOAT_EQ(renderer->GetSize().x, 1.0f);
    EXPECT_FLOAT_EQ(renderer->GetSize().y, 0.5f);
    renderer->SetSprite(small->GetInstanceID());
    EXPECT_FLOAT_EQ(renderer->GetSize().y, 0.5f);
    EXPECT_EQ(renderer->GetCachedSprite(), small);
    EXPECT_TRUE(renderer->GetWasSpriteAssigned());
    // Destroying the sprite must clear the renderer's cached pointer, which would otherwise
    // dangle. Without a sprite there is nothing to draw, so no node is filled.
    DestroyObject(small);
    EXPECT_EQ(renderer->GetCachedSprite(), nullptr);
    SpriteRenderNodeData node;
    EXPECT_FALSE(renderer->FillRenderNodeData(node, true));
}

// Simple mode draws the sprite at its own 1 x 1 units, while sliced mode draws it at the
// renderer's size of 2 x 2. Waking with the default mode scales the transform by 1 / 2 = 0.5, so 2
// x 0.5 still covers 1 unit. The other awake mode leaves the scale at 1, and z is untouched in
// both.
TEST_F(SpriteRendererTest, DrawModeChangeKeepsTheWorldSize)
{
    Texture2D* texture = MakeTexture(100, 100);
    Sprite* sprite = MakeSprite(texture, Rectf(0, 0, 100, 100), Vector2f(0.5f, 0.5f));
    for (AwakeFromLoadMode mode : {kDefaultAwakeFromLoad, static_cast<AwakeFromLoadMode>(1)})
    {
        // Each pass needs a new renderer, since the first one ends with a changed scale and draw
        // mode.
        SpriteRenderer* renderer = MakeRenderer(sprite);
        renderer->SetSize(Vector2f(2, 2));
        // A load brings Sliced where the renderer last awoke as Simple.
        int32_t sliced = kSpriteDrawModeSliced;
        RewriteStored(*renderer, kDrawModeFromEnd, sliced);
        ASSERT_EQ(renderer->GetDrawMode(), kSpriteDrawModeSliced);
        renderer->AwakeAfterLoad(mode);
        const Vector3f scale = renderer->GetGameObject().QueryComponent<Transform>()->GetLocalScale();
        const float expected = mode == kDefaultAwakeFromLoad ? 0.5f : 1.0f;
        EXPECT_FLOAT_EQ(scale.x, expected);
        EXPECT_FLOAT_EQ(scale.y, expected);
        EXPECT_FLOAT_EQ(scale.z, 1.0f);
    }
}

// The value 7 is written over one field at a time. Reading the first one back has already reset
// it, so the second stream holds a single bad value too.
TEST_F(SpriteRendererTest, StoredValuesOutsideTheEnumerationsReadAsDefaults)
{
    SpriteRenderer* renderer = MakeRenderer(nullptr);
    const int32_t bad = 7;
    RewriteStored(*renderer, kMaskInteractionFromEnd, bad);
    EXPECT_EQ(renderer->GetMaskInteraction(), kSpriteMaskInteractionNone);
    RewriteStored(*renderer, kDrawModeFromEnd, bad);
    EXPECT_EQ(renderer->GetDrawMode(), kSpriteDrawModeSimple);
}

// The stored tree after the renderer part: field names, order and flags.
TEST_F(SpriteRendererTest, StoredTreeFieldsAndTheirFlags)
{
    SpriteRenderer* renderer = MakeRenderer(nullptr);
    TypeTree tree;
    {
        // The builder gets its own scope so that it is finished with the tree before the tree is
        // walked.
        TypeTreeBuilder builder(tree, kNoTransferInstructionFlags, renderer, 0);
        renderer->VirtualRedirectTransfer(builder);
    }
    std::vector<std::pair<std::string, UInt32>> fields;
    bool own = false;
    for (TypeTreeIterator c = tree.Root().Children(); !c.IsNull(); c = c.Next())
    {
        // The flag stays set once m_Sprite is met, which skips the fields of the base renderer and
        // keeps everything after them. The alignment bit is masked out of the flags, so padding is
        // not part of the comparison.
        own = own || strcmp(c.Name(), "m_Sprite") == 0;
        if (own)
            fields.emplace_back(c.Name(), c.MetaFlags() & ~static_cast<UInt32>(kAlignBytesFlag));
    }
    const std::vector<std::pair<std::string, UInt32>> expected = {
        {"m_Sprite", 0}, {"m_Color", 0x200000}, {"m_FlipX", 0}, {"m_FlipY", 0}, {"m_DrawMode", 0}, {"m_Size", 0x200000},
        {"m_AdaptiveModeThreshold", 0}, {"m_SpriteTileMode", 0}, {"m_WasSpriteAssigned", 0x800001}, {"m_MaskInteraction", 0}};
    // Comparing whole vectors checks names, order, flags and that no field follows
    // m_MaskInteraction. The byte positions used by RewriteStored depend on this same order.
    EXPECT_EQ(fields, expected);
}

// The renderer has a valid sprite, so the material count of 2 is what makes filling the node fail.
// The message must appear exactly once.
TEST_F(SpriteRendererTest, MoreThanOneMaterialDrawsNothing)
{
    Texture2D* texture = MakeTexture(8, 8);
    SpriteRenderer* renderer = MakeRenderer(MakeSprite(texture, Rectf(0, 0, 8, 8), Vector2f(0, 0)));
    renderer->SetMaterialCount(2);
    SpriteRenderNodeData node;
    EXPECT_FALSE(renderer->FillRenderNodeData(node, false));
    EXPECT_EQ(LogCapture::Count("Renderer has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset "
                                "the SpriteRenderer's material list."),
              1);
}

// A mask has two sorting entries, the low and the high end of its range. Each is a 64-bit value
// with the sorting key in the lower half and the sorting group in the upper half.
TEST_F(SpriteTest, MaskSortingRangeAndCutoff)
{
    GameObject* go = CreateGameObjectWithComponents("Mask", {"Transform", "SpriteMask"});
    SpriteMask* mask = go->QueryComponent<SpriteMask>();
    EXPECT_EQ(mask->GetRendererType(), kRendererSpriteMask);
    mask->OnSortingChanged();
    // Without a custom range the keys run from 0 to 0xFFFFFFFF, so every 32-bit key lies inside.
    // The upper half, 0xFFFFF000, has all 20 group index bits set and a group order of 0.
    EXPECT_EQ(static_cast<uint32_t>(mask->GetSortingData(0)), 0u);
    EXPECT_EQ(static_cast<uint32_t>(mask->GetSortingData(1)), 0xFFFFFFFFu);
    EXPECT_EQ(mask->GetSortingData(0) >> 32, 0xFFFFF000u);

    // Entry 0 is asked for order 10, above the 5 of entry 1, and is held at 5 so the range cannot
    // turn over. Both keys become 0x80008005, whose low 16 bits are 0x8000 + 5.
    mask->SetCustomRangeActive(true);
    mask->SetSortingOrder(1, 5);
    mask->SetSortingOrder(0, 10);
    EXPECT_EQ(mask->GetBackSortingOrder(), 5);
    EXPECT_EQ(static_cast<uint32_t>(mask->GetSortingData(0)), static_cast<uint32_t>(mask->GetSortingData(1)));
    EXPECT_EQ(static_cast<uint32_t>(mask->GetSortingData(1)), 0x80008005u);

    mask->SetSortingLayerID(1, 12345);
    EXPECT_EQ(LogCapture::Count("Invalid layer id. Please use the unique id of the layer (which is not the same as its index in "
                                "the list). UniqueID : 12345 Node : 1"),
              1);

    // The cutoff is clamped to 0 to 1 from both sides.
    mask->SetAlphaCutoff(1.5f);
    EXPECT_EQ(mask->GetAlphaCutoff(), 1.0f);
    mask->SetAlphaCutoff(-0.5f);
    EXPECT_EQ(mask->GetAlphaCutoff(), 0.0f);
}

// Both ends of a mask leave their sorting groups: when the registry finds
// no group for it, and when its game object is re-parented.
TEST_F(SpriteTest, BothEndsOfAMaskLeaveTheirSortingGroups)
{
    GameObject* go = CreateGameObjectWithComponents("Mask", {"Transform", "SpriteMask"});
    GameObject* parent = CreateGameObjectWithComponents("Parent", {"Transform"});
    SpriteMask* mask = go->QueryComponent<SpriteMask>();
    ASSERT_EQ(mask->GetSortingGroupCount(), 2);
    const auto expectNone = [&](const char* when) {
        for (int entry = 0; entry < 2; ++entry)
            EXPECT_EQ(mask->GetSortingGroupIndex(entry), kSortingGroupNone) << when << ", entry " << entry;
    };
    // Entry 0 already has no group while entry 1 has one, so clearing must not stop at the first
    // entry. Group 5 with order 7 packs to (5 << 12) | 7 = 0x5007.
    mask->SetSortingGroupIndex(kSortingGroupNone, 0);
    mask->SetSortingGroupIndex(5, 1);
    mask->SetSortingGroupOrder(7, 1);
    EXPECT_EQ(mask->GetSortingData(1) >> 32, (5u << 12) | 7u);
    GetSortingGroupRegistry()->OnRendererSortingChanged(*mask);
    expectNone("no group found");

    // Both entries get a group again, since the registry call has just cleared them. This time
    // nothing calls the registry directly: changing the parent alone has to clear both.
    mask->SetSortingGroupIndex(5, 0);
    mask->SetSortingGroupIndex(6, 1);
    go->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>());
    expectNone("re-parented");
}

// With no sorting group in the scene, the registry must accept renderers with and without a group
// index, and an update must leave the record list empty. The key for 0 is 0x80008000, the same
// bias the mask's keys carry.
TEST_F(SpriteTest, SortingGroupRegistryFindsNoGroups)
{
    SortingGroupRegistry* registry = GetSortingGroupRegistry();
    ASSERT_NE(registry, nullptr);
    GameObject* go = CreateGameObjectWithComponents("Renderer", {"Transform", "SpriteRenderer"});
    SpriteRenderer* renderer = go->QueryComponent<SpriteRenderer>();
    renderer->SetSortingGroupIndex(3);
    registry->OnRendererSortingChanged(*renderer);
    renderer->SetSortingGroupIndex(kSortingGroupNone);
    registry->OnRendererSortingChanged(*renderer);
    EXPECT_EQ(renderer->GetSortingGroupIndex(), kSortingGroupNone);
    registry->Update();
    dynamic_array<SortingGroupRecord> records(kMemTempAlloc);
    registry->CopyRecords(records);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(MakeSortingGroupKey(0), 0x80008000u);
}

namespace
{
// Stands in for the animation system and remembers what the sprite renderer registers. The
// pointers are borrowed, and unregistering clears the binding but keeps the type.
class RecordingSpriteAnimation : public IRectTransformAnimationServices
{
public:
    // Only the sprite renderer's kind is kept.
    void RegisterAnimationBinding(const TypeRecord* t, int kind, IAnimationPropertyBinding* b) override
    {
        if (kind == kSpriteRendererBindingKind)
            type = t, binding = b;
    }
    void UnregisterAnimationBinding(const TypeRecord*, int kind) override
    {
        if (kind == kSpriteRendererBindingKind)
            binding = nullptr;
    }
    const TypeRecord* GetFloatValueType() override { return nullptr; }
    const TypeRecord* type = nullptr;
    IAnimationPropertyBinding* binding = nullptr;
};
// Static, so it outlives each fixture and can still be called while the runtime shuts down.
RecordingSpriteAnimation s_SpriteAnimation;

class SpriteBindingTest : public SpriteRendererTest
{
protected:
    void SetUp() override
    {
        // Installed before the base SetUp, because the binding is registered while the classes
        // start; later would be too late to record it.
        SetRectTransformAnimationServices(&s_SpriteAnimation);
        SpriteRendererTest::SetUp();
    }
    void TearDown() override
    {
        // The runtime stops first so that the unregistration still reaches the recorder. Removing
        // the services before this would leave the binding set and fail the check below.
        SpriteRendererTest::TearDown();
        EXPECT_EQ(nullptr, s_SpriteAnimation.binding) << "the class shut-down unregisters it";
        SetRectTransformAnimationServices(nullptr);
    }
};
} // namespace

TEST_F(SpriteBindingTest, SpriteCurvesSwapTheSpriteAndSizeOnlyTheFirst)
{
    ASSERT_NE(nullptr, s_SpriteAnimation.binding);
    EXPECT_EQ(TypeOf<SpriteRenderer>(), s_SpriteAnimation.type);
    IAnimationPropertyBinding& binding = *s_SpriteAnimation.binding;
    // The path must match in full: one character more or less is refused, and so is the right name
    // with flags 0.
    const struct { const char* path; int flags; bool binds; } cases[] = {
        {"m_Sprite", 1, true}, {"m_Sprite", 0, false}, {"m_SpriteX", 1, false}, {"m_Sprit", 1, false}};
    for (const auto& c : cases)
    {
        // Starts from 7 so that an attribute of 0 afterwards shows that GenerateBinding wrote it.
        AnimationGenericBinding out{7};
        EXPECT_EQ(c.binds, binding.GenerateBinding(c.path, c.flags, out)) << c.path << " " << c.flags;
        if (c.binds)
        {
            EXPECT_EQ(0u, out.attribute);
        }
    }
    AnimationGenericBinding generic{0};
    EXPECT_EQ(TypeOf<Sprite>(), binding.GetValueType(generic));

    Texture2D* texture = MakeTexture(100, 50);
    Sprite* wide = MakeSprite(texture, Rectf(0, 0, 100, 50), Vector2f(0.5f, 0.5f));
    Sprite* small = MakeSprite(texture, Rectf(0, 0, 10, 10), Vector2f(0.5f, 0.5f));
    SpriteRenderer* renderer = MakeRenderer(nullptr);
    AnimationBoundCurve bound{renderer};
    // Goes through the same rule as SetSprite: the first sprite sizes the empty renderer to 1 x
    // 0.5, and the second leaves that size alone.
    binding.SetReferenceValue(bound, wide->GetInstanceID());
    EXPECT_EQ(wide->GetInstanceID(), binding.GetReferenceValue(bound));
    EXPECT_FLOAT_EQ(1.0f, renderer->GetSize().x);
    EXPECT_FLOAT_EQ(0.5f, renderer->GetSize().y);
    binding.SetReferenceValue(bound, small->GetInstanceID());
    EXPECT_EQ(small, renderer->GetCachedSprite());
    EXPECT_FLOAT_EQ(0.5f, renderer->GetSize().y) << "between two sprites the size stays";
    // The curve carries an object reference, so its float value reads as 0.
    EXPECT_EQ(0.0f, binding.GetFloatValue(bound));
}
