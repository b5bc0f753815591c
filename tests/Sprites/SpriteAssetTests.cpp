/*
 * Tests sprites and their atlases from creation to destruction: bounds and texture coordinates,
 * the shared mesh, colours and stencil states, the stored form, binding to atlases by tag, and
 * damaged meshes on load. `Write` and `Read` send an object through its own transfer function into
 * memory and back, which lets the tests compare or damage what is stored. The atlas test works
 * through a request handler that records its calls in file-level state, so that state has to be
 * reset before use and the handler removed afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Graphics/Sprites/SpriteAtlasManager.h"
#include "Runtime/Graphics/Sprites/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/StreamedBinaryRead.h"
#include "Runtime/Serialize/StreamedBinaryWrite.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "tests/Sprites/SpriteTestSupport.h"
#include "tests/Support/TestObjects.h"

namespace
{
// Returns the object's stored bytes. The writer goes through a cache, so CompleteWriting has to
// run before the data is handed back.
dynamic_array<UInt8> Write(Object& object)
{
    dynamic_array<UInt8> data(kMemTempAlloc);
    MemoryCacheWriter cacher(data);
    BinaryStreamWriter writer;
    writer.GetCachedWriter().InitWrite(cacher);
    object.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return data;
}

// Runs only the transfer. The work done after loading is left to AwakeAfterLoad, which a test
// calls itself when it wants it.
void Read(const dynamic_array<UInt8>& bytes, Object& object)
{
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader;
    reader.GetCachedReader().InitRead(cacher, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    reader.GetCachedReader().End();
}

// The cast is unchecked, but it matches because the type asked for is T's own. No load or awake
// step follows here, so the caller gets the object as Object::Produce leaves it.
template<class T>
T* Produce()
{
    T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    return object;
}

// A user that counts what its sprite tells it.
class CountingUser : public SpriteUser
{
public:
    // The users in the destruction test outlive their sprite, so the cached pointer must not stay
    // behind.
    void ForgetSprite() override { ++forgotten; m_CachedSprite = nullptr; }
    void OnSpriteChanged() override { ++changed; }
    void UpdateCachedSprite(bool) override {}
    int forgotten = 0, changed = 0;
};

// Kept at file level because the handler is a plain function and has no object to record into.
// Entries pile up until a test clears them.
std::vector<std::string> s_Requested;
bool s_RegisterOnRequest = false;
SpriteAtlas* s_Answer = nullptr;
// The return value says whether anyone listened. False makes the manager log a warning and keep
// the tag requested.
bool RecordRequest(const core::string& tag, core::string*)
{
    s_Requested.push_back(tag.c_str());
    if (s_RegisterOnRequest && s_Answer != nullptr)
        GetSpriteAtlasManager()->Register(s_Answer);
    return tag.c_str()[0] != 'x'; // tags starting with x find no listener
}
} // namespace

TEST_F(SpriteTest, NewSpriteDefaultsAndBounds)
{
    Sprite* fresh = Produce<Sprite>();
    EXPECT_EQ(fresh->GetPixelsToUnits(), 100.0f);
    EXPECT_EQ(fresh->GetSpriteID(), 0u);
    const SpriteRenderData& rd = fresh->GetRenderData();
    EXPECT_EQ(rd.atlasRectOffset.x, -1.0f);
    EXPECT_EQ(rd.uvTransform.x, 1.0f);
    EXPECT_EQ(rd.uvTransform.y, 0.0f);
    EXPECT_EQ(fresh->GetOuterUV().z, 1.0f); // no texture

    Texture2D* texture = MakeTexture(64, 32);
    Sprite* sprite = MakeSprite(texture, Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f));
    EXPECT_NE(sprite->GetSpriteID(), 0u);
    for (bool flip : {false, true})
    {
        const AABB box = sprite->GetBounds(Vector2f(0, 0), flip, flip);
        // 64 pixels at 100 per unit are 0.64 units, so half the width is 0.32; 32 pixels give 0.16
        // in the same way. The pivot is in the middle, so flipping leaves the box unchanged.
        EXPECT_FLOAT_EQ(box.GetExtent().x, 0.32f);
        EXPECT_FLOAT_EQ(box.GetExtent().y, 0.16f);
        EXPECT_FLOAT_EQ(box.GetExtent().z, 0.1f);
        EXPECT_FLOAT_EQ(box.GetCenter().x, 0.0f);
    }
    // Pivot in the lower left corner: the box starts at the position.
    Sprite* corner = MakeSprite(texture, Rectf(0, 0, 64, 32), Vector2f(0, 0));
    EXPECT_FLOAT_EQ(corner->GetBounds(Vector2f(0, 0), false, false).GetMin().x, 0.0f);
    // Flipping mirrors the box about the pivot: x from 0 to 0.64 becomes -0.64 to 0.
    EXPECT_FLOAT_EQ(corner->GetBounds(Vector2f(0, 0), true, false).GetMax().x, 0.0f);
    const Vector4f padding = sprite->GetPadding();
    EXPECT_EQ(padding.x + padding.y + padding.z + padding.w, 0.0f);
}

TEST_F(SpriteTest, UVsFollowTheRectAndThePackingRotation)
{
    Texture2D* texture = MakeTexture(64, 64);
    // The rectangle covers pixels 16 to 48 across and 32 to 48 up. Divided by 64, that gives u
    // from 0.25 to 0.75 and v from 0.5 to 0.75.
    Sprite* sprite = MakeSprite(texture, Rectf(16, 32, 32, 16), Vector2f(0.5f, 0.5f));
    ASSERT_TRUE(sprite->PrepareRenderData(false));
    std::vector<float> v = SpriteMeshVertices(sprite->GetRenderData().GetMeshData());
    // Four vertices of x, y, u and v.
    ASSERT_EQ(v.size(), 16u);
    // Vertex 0 is the lower left corner, vertex 2 the upper right.
    EXPECT_FLOAT_EQ(v[2], 0.25f);
    EXPECT_FLOAT_EQ(v[3], 0.5f);
    EXPECT_FLOAT_EQ(v[2 * 4 + 2], 0.75f);
    EXPECT_FLOAT_EQ(v[2 * 4 + 3], 0.75f);
    // Flipped horizontally inside the same rectangle.
    SpriteRenderData& rd = sprite->GetRenderData();
    // Writing the raw settings does not mark anything as changed. MarkDirty has to follow, so that
    // PrepareRenderData works the coordinates out again.
    rd.settingsRaw = kSpritePackingRotationFlipHorizontal << kSpritePackingRotationShift;
    rd.MarkDirty();
    sprite->PrepareRenderData(false);
    v = SpriteMeshVertices(rd.GetMeshData());
    EXPECT_FLOAT_EQ(v[2], 0.75f);
    EXPECT_FLOAT_EQ(v[2 * 4 + 2], 0.25f);
    // The outer UV still starts at the rectangle's left edge; the flip swaps the coordinates of
    // the vertices only.
    EXPECT_FLOAT_EQ(sprite->GetOuterUV().x, 0.25f);
}

TEST_F(SpriteTest, SharedMeshIsCopiedBeforeWriting)
{
    Texture2D* texture = MakeTexture(8, 8);
    Sprite* sprite = MakeSprite(texture, Rectf(0, 0, 8, 8), Vector2f(0, 0));
    SpriteRenderData& rd = sprite->GetRenderData();
    // This extra reference makes the mesh shared, so asking for a unique one has to produce a
    // copy. Both calls hand out a reference, and each is released below.
    MeshSharedData* held = rd.AcquireSharedMeshData();
    MeshSharedData* unique = rd.AcquireUniqueSharedMeshData();
    EXPECT_NE(held, unique);
    EXPECT_EQ(held->m_VertexData.GetVertexCount(), unique->m_VertexData.GetVertexCount());
    held->Release();
    unique->Release();
}

TEST_F(SpriteTest, ColorsAndStencilStatesOfTheSpriteModule)
{
    PlayerSettings* settings = MakeGameManager<PlayerSettings>(kPlayerSettings);
    settings->m_ActiveColorSpace = 1;
    // In linear space 0.5 is converted from sRGB to about 0.214, and 0.214 * 255 rounds to 55. In
    // gamma space, below, 0.5 * 255 = 127.5 rounds up to 128. A full channel stays 255.
    EXPECT_EQ(SpriteColorToVertexColor(ColorRGBAf(0.5f, 1, 0, 1)).r, 55);
    EXPECT_EQ(SpriteColorToVertexColor(ColorRGBAf(0.5f, 1, 0, 1)).g, 255);
    settings->m_ActiveColorSpace = 0;
    EXPECT_EQ(SpriteColorToVertexColor(ColorRGBAf(0.5f, 1, 0, 1)).r, 128);
    EXPECT_EQ(GetSpriteMaskStencilState(3), nullptr);
    const GfxStencilState inside = MakeSpriteMaskInteractionStencilDesc(1);
    EXPECT_EQ(inside.stencilEnable, 1);
    // A write mask of 0 lets the sprite be tested against the stencil buffer without changing it.
    EXPECT_EQ(inside.writeMask, 0);
    EXPECT_EQ(inside.stencilFuncFront, 4);
    EXPECT_EQ(MakeSpriteMaskInteractionStencilDesc(2).stencilFuncBack, 5);
    EXPECT_EQ(MakeSpriteMaskInteractionStencilDesc(0).stencilFuncFront, 8);
}

TEST_F(SpriteTest, StoredFormRoundTripsAndDestructionTellsTheUsers)
{
    Texture2D* texture = MakeTexture(16, 16);
    // The 32 pixels per unit differ from a new sprite's 100, so a value that was not read back
    // would show.
    Sprite* sprite = MakeSprite(texture, Rectf(2, 4, 8, 6), Vector2f(0.25f, 0.75f), 32.0f, Vector4f(1, 2, 3, 1));
    sprite->GetWritableAtlasTags().push_back(core::string("ui"));
    SpriteRenderDataKey key;
    key.guid[2] = 7;
    // A negative id also checks that the sign survives storing.
    key.localID = -5;
    sprite->SetRenderDataKey(key);
    const dynamic_array<UInt8> bytes = Write(*sprite);

    Sprite* copy = Produce<Sprite>();
    const int32_t copyID = copy->GetInstanceID();
    Read(bytes, *copy);
    // The instance id belongs to the object, not to its stored form, so reading must leave it
    // alone.
    EXPECT_EQ(copy->GetInstanceID(), copyID);
    EXPECT_EQ(copy->GetRect().y, 4.0f);
    EXPECT_EQ(copy->GetPixelsToUnits(), 32.0f);
    EXPECT_EQ(copy->GetBorder().z, 3.0f);
    EXPECT_EQ(copy->GetPivot().y, 0.75f);
    EXPECT_TRUE(copy->GetRenderDataKey() == key);
    ASSERT_EQ(copy->GetAtlasTags().size(), 1u);
    EXPECT_EQ(copy->GetRenderData().texture.GetInstanceID(), texture->GetInstanceID());
    EXPECT_EQ(copy->GetRenderData().GetMeshData().m_VertexData.GetVertexCount(), 4u);
    // Texture coordinates count as out of date after a read and are to be worked out again.
    EXPECT_TRUE(copy->GetRenderData().uvsDirty);
    const dynamic_array<UInt8> again = Write(*copy);
    ASSERT_EQ(again.size(), bytes.size());
    // Writing the copy must give the same bytes, which also covers stored fields that the checks
    // above do not look at.
    EXPECT_EQ(0, memcmp(again.data(), bytes.data(), bytes.size()));

    CountingUser a, b;
    copy->AddUser(a);
    copy->AddUser(b);
    EXPECT_EQ(copy->GetUserCount(), 2);
    const uint32_t id = copy->GetSpriteID();
    // The copy is gone after this call, so the result is read from the users: each must have been
    // told exactly once.
    DestroyObject(copy);
    EXPECT_EQ(a.forgotten, 1);
    EXPECT_EQ(b.forgotten, 1);
    (void)id;
}

TEST_F(SpriteTest, RenderDataTreeMarksTheRectOffsetsAsValues)
{
    Sprite* sprite = Produce<Sprite>();
    TypeTree tree;
    {
        // The block ends the builder's life before the tree is walked.
        TypeTreeBuilder builder(tree, kNoTransferInstructionFlags, sprite, 0);
        sprite->VirtualRedirectTransfer(builder);
    }
    TypeTreeIterator rd;
    for (TypeTreeIterator c = tree.Root().Children(); !c.IsNull(); c = c.Next())
        if (strcmp(c.Name(), "m_RD") == 0)
            rd = c;
    // An iterator that was not assigned is null, so a missing m_RD stops the test here.
    ASSERT_FALSE(rd.IsNull());
    std::vector<std::string> flagged;
    // Walks the direct children only; marks on deeper nodes are not collected.
    for (TypeTreeIterator c = rd.Children(); !c.IsNull(); c = c.Next())
        if (c.MetaFlags() & kTransferAsValueType)
            flagged.push_back(c.Name());
    // Every vector node carries the mark, the Vector4f uvTransform too.
    EXPECT_EQ(flagged, (std::vector<std::string>{"textureRectOffset", "atlasRectOffset", "uvTransform"}));
    DestroyObject(sprite);
}

TEST_F(SpriteTest, AtlasBindingByTag)
{
    SpriteAtlasManager* manager = GetSpriteAtlasManager();
    ASSERT_NE(manager, nullptr);
    SetSpriteAtlasRequestHandler(&RecordRequest);
    s_Requested.clear();
    s_RegisterOnRequest = false;

    Texture2D* texture = MakeTexture(8, 8);
    Texture2D* page = MakeTexture(64, 64);
    // The sprites made below share this key, so a single placement in the atlas serves each of
    // them.
    SpriteRenderDataKey key;
    key.localID = 42;
    auto makeTagged = [&](std::initializer_list<const char*> tags) {
        Sprite* s = MakeSprite(texture, Rectf(0, 0, 8, 8), Vector2f(0, 0));
        s->SetRenderDataKey(key);
        for (const char* t : tags)
            s->GetWritableAtlasTags().push_back(core::string(t));
        return s;
    };
    // Two sprites asking for the same tag in one frame: one request; tags
    // go out in bytewise order (upper case first).
    Sprite* first = makeTagged({"ui"});
    Sprite* second = makeTagged({"ui", "Hud"});
    CountingUser user;
    first->AddUser(user);
    // Finding nothing is not the end: the call also puts the sprite on the waiting list and notes
    // its tags. The requests themselves go out in Update.
    EXPECT_EQ(manager->FindAtlasForSprite(*first), nullptr);
    EXPECT_EQ(manager->FindAtlasForSprite(*second), nullptr);
    EXPECT_EQ(manager->GetWaitingCount(core::string("ui")), 2);
    manager->Update();
    EXPECT_EQ((std::vector<std::string>{"Hud", "ui"}), s_Requested);
    // The handler returned true for both tags, so neither is kept for another request.
    EXPECT_TRUE(manager->GetRequestedTags().empty());

    // The handler listened without registering: the sprites keep waiting
    // until an atlas for the tag arrives, then all are bound at once.
    SpriteAtlas* atlas = Produce<SpriteAtlas>();
    atlas->SetTag(core::string("ui"));
    SpriteAtlasPlacement placement;
    placement.texture = PPtr<Texture2D>(page);
    placement.textureRect = Rectf(32, 0, 8, 8);
    placement.uvTransform = Vector4f(100, 32, 100, 0);
    atlas->AddSprite(key, placement);
    manager->Register(atlas);
    EXPECT_EQ(manager->GetWaitingCount(core::string("ui")), 0);
    EXPECT_EQ(first->GetSpriteAtlasID(), atlas->GetInstanceID());
    EXPECT_EQ(first->GetRenderData().texture.GetInstanceID(), page->GetInstanceID());
    EXPECT_EQ(first->GetRenderData().textureRect.x, 32.0f);
    // The sprite now draws from another rectangle on another texture, so its old coordinates no
    // longer fit.
    EXPECT_TRUE(first->GetRenderData().uvsDirty);
    EXPECT_EQ(user.changed, 1);
    EXPECT_EQ(second->GetSpriteAtlasID(), atlas->GetInstanceID());

    // Two atlases match: the lower instance id, one warning naming both.
    SpriteAtlas* hud = Produce<SpriteAtlas>();
    hud->SetTag(core::string("Hud"));
    manager->Register(hud);
    Sprite* both = makeTagged({"ui", "Hud"});
    // Run-time ids count down, so the later atlas has the lower id.
    const bool hudFirst = hud->GetInstanceID() < atlas->GetInstanceID();
    // Which atlas wins depends on the order of the ids, so the expected atlas and the order of
    // names in the warning both follow `hudFirst`.
    EXPECT_EQ(manager->FindAtlasForSprite(*both), hudFirst ? hud : atlas);
    EXPECT_EQ(LogCapture::Count(hudFirst ? "matches more than one atlases (Hud,ui,). Default to first atlas."
                                         : "matches more than one atlases (ui,Hud,). Default to first atlas."),
              1);

    // Unanswered tags stop the walk and stay requested.
    s_Requested.clear();
    Sprite* lost = makeTagged({"xlost", "zeta"});
    manager->FindAtlasForSprite(*lost);
    manager->Update();
    // The handler refuses "xlost" because it starts with x. Update stops there, so "zeta" is not
    // passed on, and both tags remain requested.
    EXPECT_EQ((std::vector<std::string>{"xlost"}), s_Requested);
    EXPECT_EQ(LogCapture::Count("SpriteAtlasManager.atlasRequested wasn't listened to while xlost requested."), 1);
    EXPECT_EQ(manager->GetRequestedTags().size(), 2u);

    // Assigning an atlas that does not resolve finds the sprite's atlas by
    // its tags again, and the users hear of it.
    first->AssignSpriteAtlas(0);
    EXPECT_EQ(first->GetSpriteAtlasID(), atlas->GetInstanceID());
    EXPECT_EQ(user.changed, 2);
    // The handler is set for the whole program, so it is removed here to keep later tests from
    // calling RecordRequest.
    SetSpriteAtlasRequestHandler(nullptr);
}

TEST_F(SpriteTest, LoadedSubmeshesOutsideTheirBuffersAreDroppedAndTheSpriteDrawsNothing)
{
    Texture2D* texture = MakeTexture(16, 16);
    for (int damage = 0; damage < 2; ++damage)
    {
        Sprite* sprite = MakeSprite(texture, Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f));
        // The mesh is changed through the sprite's own render data, so the damage ends up in the
        // bytes written below.
        MeshSharedData* mesh = sprite->GetRenderData().AcquireUniqueSharedMeshData();
        ASSERT_EQ(1u, mesh->m_SubMeshes.size());
        if (damage == 0)
            mesh->m_SubMeshes[0].baseVertex = 3; // indices 0-3 reach vertex 6 of 4
        else
            mesh->m_SubMeshes[0].indexCount = 600; // past the index buffer
        mesh->Release();
        const dynamic_array<UInt8> bytes = Write(*sprite);

        Sprite* copy = Produce<Sprite>();
        Read(bytes, *copy);
        // Cleared after the read, so the message counted below must come from AwakeAfterLoad.
        LogCapture::Clear();
        copy->AwakeAfterLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(1, LogCapture::Count("a submesh lies outside the index buffer or references vertices that do not exist"))
            << damage;
        // The bad submesh is removed, not cut to fit, which leaves nothing to draw.
        EXPECT_TRUE(copy->GetRenderData().GetMeshData().m_SubMeshes.empty());
        EXPECT_FALSE(copy->GetRenderData().HasDrawableGeometry());
        DestroyObject(copy);
        DestroyObject(sprite);
    }

    // An undamaged sprite keeps its submesh and logs nothing.
    Sprite* sound = MakeSprite(texture, Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f));
    Sprite* copy = Produce<Sprite>();
    // Takes the same way through Write, Read and AwakeAfterLoad as the damaged sprites, which
    // shows that the check does not reject a good mesh.
    Read(Write(*sound), *copy);
    LogCapture::Clear();
    copy->AwakeAfterLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(0u, LogCapture::Entries().size());
    EXPECT_TRUE(copy->GetRenderData().HasDrawableGeometry());
}
