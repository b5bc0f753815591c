// The filter and renderer wiring, the renderer's local and world bounds,
// the stored forms, and the rendering record a node draws from.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRenderer.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/MeshRenderer/MeshRenderingData.h"
#include "Runtime/Resources/UnusedAssetCollector.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/Transform.h"
#include "tests/MeshRenderer/MeshRendererTestSupport.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/StoredForm.h"

namespace
{
// Compares centre and half size per axis: a box from 0 to 1 has centre 0.5 and extent 0.5.
void ExpectBounds(const AABB& box, const Vector3f& center, const Vector3f& extent)
{
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(center[i], box.GetCenter()[i], 1e-5f) << "centre " << i;
        EXPECT_NEAR(extent[i], box.GetExtent()[i], 1e-5f) << "extent " << i;
    }
}

// Matches whole "message:object" entries, so the same message on another object is not counted.
int Count(const std::vector<std::string>& journal, const std::string& entry)
{
    return static_cast<int>(std::count(journal.begin(), journal.end(), entry));
}

// The stored form of a filter before its mesh field was renamed.
struct OldFilter
{
    PPtr<GameObject> m_GameObject;
    // The member's name is what gets stored as the field name, so it has to keep the old spelling.
    PPtr<Mesh> m_LodMesh;
    static const char* GetTypeString() { return "MeshFilter"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_GameObject);
        TRANSFER(m_LodMesh);
    }
};

// A skinned renderer's flag stored under its old name, and the same flag
// under the name the reader is asked for.
struct OldSkinnedFlag
{
    UInt8 m_Animation = 0;
    static const char* GetTypeString() { return "SkinnedMeshRenderer"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Animation);
    }
};

struct NewSkinnedFlag
{
    // Starts at 0, so a 1 found after reading can only have come from the stored bytes.
    UInt8 m_DisableAnimationWhenOffscreen = 0;
    static const char* GetTypeString() { return "SkinnedMeshRenderer"; }
    static bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_DisableAnimationWhenOffscreen);
    }
};

// The renderer's probe fields as stored, to point them at objects.
struct ProbeFields
{
    // Both names must equal the renderer's stored field names, because the reader matches fields
    // by name.
    PPtr<Transform> m_ProbeAnchor;
    PPtr<GameObject> m_LightProbeVolumeOverride;
    static const char* GetTypeString() { return "MeshRenderer"; }
    static bool MightContainPPtr() { return true; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_ProbeAnchor);
        TRANSFER(m_LightProbeVolumeOverride);
    }
};

// A unit triangle per submesh s, at x = 2s (bounds centre (2s + 0.5, 0.5, 0)).
std::vector<float> RowOfTriangles(int count)
{
    // Three vertices are added per submesh, so submesh 2 has corners (4,0,0), (5,0,0), (4,1,0) and
    // uses indices 6, 7 and 8.
    std::vector<float> positions;
    for (int s = 0; s < count; ++s)
        positions.insert(positions.end(), {2.0f * s, 0, 0, 2.0f * s + 1, 0, 0, 2.0f * s, 1, 0});
    return positions;
}
} // namespace

// Object A has its mesh before the renderer is added; object B has the renderer first and gets the
// mesh last. Both must end with the renderer holding the mesh.
TEST_F(MeshRendererTest, FilterAndRendererConnectInEitherOrder)
{
    Mesh* mesh = MakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});

    GameObject* a = MakeObject("A", {"MeshFilter"});
    a->QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
    // Drops what setting the mesh recorded, so the one entry counted below comes from adding the
    // renderer.
    MeshRendererJournal().clear();
    AddComponentByName(*a, "MeshRenderer", nullptr);
    MeshRenderer* first = a->QueryComponent<MeshRenderer>();
    EXPECT_EQ(mesh, first->GetCachedMesh());
    EXPECT_EQ(mesh->GetInstanceID(), first->GetCachedMeshID());
    EXPECT_EQ(1, Count(MeshRendererJournal(), "OnMeshFilterChanged:A"));

    GameObject* b = MakeObject("B", {"MeshRenderer", "MeshFilter"});
    MeshRenderer* second = b->QueryComponent<MeshRenderer>();
    // A filter that has no mesh yet gives the renderer nothing to cache.
    EXPECT_EQ(nullptr, second->GetCachedMesh());
    b->QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
    EXPECT_EQ(mesh, second->GetCachedMesh());
    ExpectBounds(second->GetRenderData().localBounds, Vector3f(0.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0));
}

TEST_F(MeshRendererTest, DestroyedFilterOrMeshLeavesNothingToDraw)
{
    Mesh* mesh = MakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
    GameObject* go = MakeObject("A", {"MeshFilter", "MeshRenderer"});
    MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
    go->QueryComponent<MeshFilter>()->SetSharedMesh(mesh);

    MeshRenderingData data;
    ASSERT_TRUE(renderer->PrepareRenderingData(data));
    EXPECT_EQ(renderer->GetInstanceID(), data.rendererInstanceID);
    // The record is released while the mesh still exists, then reused below for the call that must
    // fail.
    data.Release();

    // The mesh goes: the reference stays for a later resolve, the pointer
    // and the bounds do not.
    const int32_t meshID = mesh->GetInstanceID();
    DestroyObjectImmediate(mesh);
    EXPECT_EQ(nullptr, renderer->GetCachedMesh());
    // The filter still refers to the destroyed mesh, so its ID stays; once the filter itself is
    // destroyed, further down, the ID becomes 0.
    EXPECT_EQ(meshID, renderer->GetCachedMeshID());
    ExpectBounds(renderer->GetRenderData().localBounds, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    EXPECT_FALSE(renderer->PrepareRenderingData(data));

    // A larger mesh gives the renderer non-empty bounds again, so the zero box at the end shows
    // that losing the filter resets them.
    Mesh* other = MakeMesh({0, 0, 0, 4, 0, 0, 0, 4, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
    go->QueryComponent<MeshFilter>()->SetSharedMesh(other);
    EXPECT_EQ(other, renderer->GetCachedMesh());
    // Setting the mesh may itself be journalled, so the journal is cleared to count only the
    // message sent when the filter is destroyed.
    MeshRendererJournal().clear();
    DestroyObjectImmediate(go->QueryComponent<MeshFilter>());
    EXPECT_EQ(nullptr, renderer->GetCachedMesh());
    EXPECT_EQ(0, renderer->GetCachedMeshID());
    EXPECT_EQ(1, Count(MeshRendererJournal(), "OnMeshFilterChanged:A"));
    ExpectBounds(renderer->GetRenderData().localBounds, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

// The deletion message carries the mesh, and every renderer that listens
// for it states that type, so the handler table checks them against it.
TEST_F(MeshRendererTest, RenderersHearMeshDeletionTypedWithTheMesh)
{
    EXPECT_EQ(TypeOf<Mesh>(), kDidModifyMeshDelete.parameterType);
    // Only the handler table is asked, so no renderer of either type has to exist here.
    for (const TypeRecord* type : {TypeOf<MeshRenderer>(), TypeOf<SkinnedMeshRenderer>()})
        EXPECT_TRUE(GetMessageHandler().HasMessageCallback(type->runtimeTypeIndex, kDidModifyMeshDelete.messageIndex))
            << type->className;
}

// The five triangles start at x = 0, 2, 4, 6 and 8, so the whole mesh spans 0 to 9. Each case
// picks a first submesh and a count, and the box must cover just that range.
TEST_F(MeshRendererTest, LocalBoundsFollowTheStaticBatchSubmeshes)
{
    Mesh* mesh = MakeMesh(RowOfTriangles(5), {{0, {0, 1, 2}}, {0, {3, 4, 5}}, {0, {6, 7, 8}}, {0, {9, 10, 11}}, {0, {12, 13, 14}}});
    GameObject* go = MakeObject("A", {"MeshFilter", "MeshRenderer"});
    MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
    go->QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
    // A count of 0 means no batch. Submeshes 2 to 4 span x from 4 to 9: centre 6.5, extent 2.5. In
    // the last case the range would run to submesh 11 but is cut at 4, leaving 6 to 9: centre 7.5,
    // extent 1.5.
    const struct { uint16_t first, count; Vector3f center, extent; } cases[] = {
        {0, 0, Vector3f(4.5f, 0.5f, 0), Vector3f(4.5f, 0.5f, 0)},  // the whole mesh
        {2, 1, Vector3f(4.5f, 0.5f, 0), Vector3f(0.5f, 0.5f, 0)},  // submesh 2 alone
        {2, 3, Vector3f(6.5f, 0.5f, 0), Vector3f(2.5f, 0.5f, 0)},  // 2 to 4
        {3, 9, Vector3f(7.5f, 0.5f, 0), Vector3f(1.5f, 0.5f, 0)},  // past the last: 3 and 4
    };
    for (const auto& c : cases)
    {
        renderer->SetStaticBatchInfo(c.first, c.count);
        // The bounds are recomputed explicitly for each range before they are compared.
        renderer->UpdateLocalBounds();
        ExpectBounds(renderer->GetRenderData().localBounds, c.center, c.extent);
    }
    // The last case left a non-zero count, so a batch is still set and is tied to the filter's
    // mesh at this point.
    EXPECT_EQ(mesh->GetInstanceID(), renderer->GetStaticBatchMeshID());

    // Another mesh ends the batch; the filter's first mesh had none.
    Mesh* other = MakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
    go->QueryComponent<MeshFilter>()->SetSharedMesh(other);
    EXPECT_EQ(0, renderer->GetStaticBatchInfo().subMeshCount);
    EXPECT_EQ(0, renderer->GetStaticBatchMeshID());
}

TEST_F(MeshRendererTest, MovedTransformMovesWorldBoundsAndSceneBounds)
{
    // Spans 0 to 2 in x and y: local centre (1, 1, 0), extent (1, 1, 0). The world boxes below are
    // worked out from this.
    Mesh* mesh = MakeMesh({0, 0, 0, 2, 0, 0, 0, 2, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
    GameObject* go = MakeObject("A", {"MeshFilter", "MeshRenderer"});
    MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
    go->QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
    // The handle indexes the scene's bounds further down, so the renderer must already be in the
    // scene.
    ASSERT_NE(-1, renderer->GetSceneHandle());
    Transform* transform = go->QueryComponent<Transform>();
    transform->SetPosition(Vector3f(10, 0, 0));
    transform->SetLocalScale(Vector3f(2, 1, 1));

    RendererScene& scene = GetRendererScene();
    // Takes up the position and scale just set: centre x is 10 + 2 * 1 = 12 and extent x is 2 * 1
    // = 2, while y and z are not scaled.
    GetRendererUpdateTable().ProcessTransformChanges(scene);
    ExpectBounds(renderer->GetRenderData().worldBounds, Vector3f(12, 1, 0), Vector3f(2, 1, 0));
    // The scene holds its own bounds per handle, and the same call has to refresh them too.
    ExpectBounds(scene.GetBounds()[renderer->GetSceneHandle()], Vector3f(12, 1, 0), Vector3f(2, 1, 0));
    // First update: the previous matrix is the current one.
    EXPECT_EQ(renderer->GetRenderData().worldMatrix.Get(0, 3), renderer->GetRenderData().previousWorldMatrix.Get(0, 3));

    // A frame later the old matrix becomes the previous one.
    GetRendererUpdateTable().AdvanceFrame();
    transform->SetPosition(Vector3f(20, 0, 0));
    EXPECT_FALSE(GetRendererUpdateTable().IsTransformUpToDate(*renderer));
    // No update pass runs between the two up-to-date checks: asking for the world box is itself
    // what brings the transform up to date. Centre x is 20 + 2 * 1 = 22.
    ExpectBounds(renderer->GetWorldAABB(), Vector3f(22, 1, 0), Vector3f(2, 1, 0));
    EXPECT_TRUE(GetRendererUpdateTable().IsTransformUpToDate(*renderer));
    // Element (0, 3) is the x translation: 10 from before the frame advanced, 20 from the move
    // after it.
    EXPECT_FLOAT_EQ(10.0f, renderer->GetRenderData().previousWorldMatrix.Get(0, 3));
    EXPECT_FLOAT_EQ(20.0f, renderer->GetRenderData().worldMatrix.Get(0, 3));

    // A mesh whose bounds change is taken up by the next update.
    mesh->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    // The transform has not moved since the last update; only the local box changed. Its centre 0
    // lands at x = 20, and its extent of 1 becomes 2 in x by the scale.
    GetRendererUpdateTable().ProcessTransformChanges(scene);
    ExpectBounds(renderer->GetRenderData().worldBounds, Vector3f(20, 0, 0), Vector3f(2, 1, 1));
}

TEST_F(MeshRendererTest, RendererBoundsForFittingColliders)
{
    Mesh* mesh = MakeMesh({0, 0, 0, 2, 0, 0, 0, 2, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
    GameObject* go = MakeObject("A", {"MeshFilter", "MeshRenderer"});
    go->QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
    Transform* transform = go->QueryComponent<Transform>();
    transform->SetPosition(Vector3f(10, 0, 0));
    transform->SetLocalScale(Vector3f(2, 1, 1));

    AABB world, local;
    // The new position and scale count without an explicit update pass in the test.
    EXPECT_TRUE(CalculateWorldAABBFromRenderer(*go, world));
    ExpectBounds(world, Vector3f(12, 1, 0), Vector3f(2, 1, 0));
    EXPECT_TRUE(CalculateLocalAABBFromRenderer(*go, local));
    // The local box leaves out the object's position and scale, so it equals the mesh's own
    // bounds.
    ExpectBounds(local, Vector3f(1, 1, 0), Vector3f(1, 1, 0));

    // No renderer, or a renderer whose bounds are empty: the zero box.
    GameObject* bare = MakeObject("B", {});
    // Has a renderer, but its filter never gets a mesh, so the bounds stay empty.
    GameObject* empty = MakeObject("C", {"MeshFilter", "MeshRenderer"});
    for (GameObject* other : {bare, empty})
    {
        // Both boxes start non-zero, so the zero boxes expected below prove that a failed call
        // writes its output and does not leave it as it was.
        world = local = AABB(Vector3f(1, 1, 1), Vector3f(1, 1, 1));
        EXPECT_FALSE(CalculateWorldAABBFromRenderer(*other, world));
        ExpectBounds(world, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        EXPECT_FALSE(CalculateLocalAABBFromRenderer(*other, local));
        ExpectBounds(local, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    }
}

TEST_F(MeshRendererTest, StoredFormsRoundTripAndTheOldMeshFieldName)
{
    Mesh* mesh = MakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
    GameObject* go = MakeObject("A", {"MeshFilter", "MeshRenderer"});
    MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
    renderer->SetAdditionalVertexStreams(mesh->GetInstanceID());
    // Two slots are made and left without materials; the count alone must survive the round trip.
    renderer->SetMaterialCount(2);

    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    // Fills both the tree, which describes the fields, and the bytes. The read below needs the two
    // together.
    WriteWithTypeTree(*renderer, "MeshRenderer", tree, bytes);
    const TypeTreeIterator root = tree.Root();
    // The loop steps through the siblings and keeps the latest one, so it ends on the last field
    // of the stored layout.
    TypeTreeIterator last = root.Children();
    for (TypeTreeIterator it = root.Children(); !it.IsNull(); it = it.Next())
        last = it;
    // Fixes the field's place at the end of the layout and, with the next check, that its lowest
    // meta flag bit is set.
    EXPECT_STREQ("m_AdditionalVertexStreams", last.Name());
    EXPECT_EQ(1u, last.MetaFlags() & 1u);

    GameObject* copyObject = MakeObject("B", {"MeshRenderer"});
    MeshRenderer* copy = copyObject->QueryComponent<MeshRenderer>();
    // The copy is a fresh renderer on which neither value was set, so both must come from the
    // bytes.
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *copy));
    EXPECT_EQ(mesh->GetInstanceID(), copy->GetAdditionalVertexStreamsID());
    EXPECT_EQ(2, copy->GetMaterialCount());

    // A filter stored under the old name of its mesh field.
    OldFilter old;
    // The object reference is left empty; only the mesh reference matters here.
    old.m_LodMesh = PPtr<Mesh>(mesh->GetInstanceID());
    TypeTree oldTree;
    dynamic_array<UInt8> oldBytes(kMemTempAlloc);
    // Written under the filter's class name, so the reader treats the data as that of a real
    // filter.
    WriteWithTypeTree(old, "MeshFilter", oldTree, oldBytes);
    MeshFilter* filter = MakeObject("C", {"MeshFilter"})->QueryComponent<MeshFilter>();
    ASSERT_TRUE(ReadThroughTypeTree(oldTree, oldBytes, *filter));
    // The value stored as m_LodMesh must arrive in the filter's present mesh field.
    EXPECT_EQ(mesh->GetInstanceID(), filter->GetSharedMeshID());
}

TEST_F(MeshRendererTest, UnusedAssetCollectionFollowsTheRenderersProbeAnchorAndVertexStreamsButNotItsProbeVolume)
{
    // Two objects as loaded from a file: one is the probe anchor, the other
    // only the probe volume override, which a collection does not follow.
    GameObject* anchor = CreateGameObjectWithComponents("Anchor", {"Transform"});
    // Made without MakeObject, so neither object carries a probe component and the Transform is
    // the only component to mark persistent below.
    GameObject* volume = CreateGameObjectWithComponents("Volume", {"Transform"});
    for (GameObject* go : {anchor, volume})
    {
        go->SetIsPersistent(true);
        go->QueryComponent<Transform>()->SetIsPersistent(true);
    }
    Mesh* streams = MakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
    // Nothing refers to this mesh. It shows that the collection does remove what is unused, so the
    // survival of the others means something.
    Mesh* loose = MakeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {{kMeshTopologyTriangles, {0, 1, 2}}});
    MeshRenderer* renderer = MakeObject("R", {"MeshRenderer"})->QueryComponent<MeshRenderer>();
    renderer->SetAdditionalVertexStreams(streams->GetInstanceID());
    ProbeFields fields;
    fields.m_ProbeAnchor = PPtr<Transform>(anchor->QueryComponent<Transform>()->GetInstanceID());
    fields.m_LightProbeVolumeOverride = PPtr<GameObject>(volume->GetInstanceID());
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(fields, "MeshRenderer", tree, bytes);
    // Reading the stored fields is how the renderer gets its anchor and override here.
    ASSERT_TRUE(ReadThroughTypeTree(tree, bytes, *renderer));
    // Shows that the override really was set, so the volume's removal below cannot come from a
    // read that missed it.
    ASSERT_EQ(volume->GetInstanceID(), renderer->GetLightProbeVolumeOverride());

    // The IDs are taken beforehand, because an object removed by the collection can no longer be
    // asked for its own.
    const int32_t anchorID = anchor->GetInstanceID(), volumeID = volume->GetInstanceID(),
                  streamsID = streams->GetInstanceID(), looseID = loose->GetInstanceID();
    CollectUnusedAssets(0);
    // The renderer refers only to the anchor's Transform, yet the game object that owns it must
    // survive too.
    EXPECT_NE(nullptr, Object::IDToPointer(anchorID));
    EXPECT_NE(nullptr, Object::IDToPointer(streamsID));
    // The renderer still names this object as its override, and that alone does not keep it.
    EXPECT_EQ(nullptr, Object::IDToPointer(volumeID));
    EXPECT_EQ(nullptr, Object::IDToPointer(looseID));
}

TEST_F(MeshRendererTest, TheSkinnedRenderersOldAnimationFlagIsReadUnderItsNewName)
{
    OldSkinnedFlag old;
    old.m_Animation = 1;
    TypeTree tree;
    dynamic_array<UInt8> bytes(kMemTempAlloc);
    WriteWithTypeTree(old, "SkinnedMeshRenderer", tree, bytes);
    NewSkinnedFlag current;
    // The target struct has no m_Animation member, so the 1 arrives only if the reader, given this
    // class name, maps the old field name onto the new one.
    ASSERT_TRUE(ReadValueThroughTypeTree(tree, bytes, current, "SkinnedMeshRenderer"));
    EXPECT_EQ(1, current.m_DisableAnimationWhenOffscreen);
}

TEST_F(MeshRendererTest, InstantiatedMeshIsTheFiltersOwnCopyAndKeepsTheBatchRange)
{
    // A unit square with one triangle in each of two submeshes, so that a batch range can select
    // just the second.
    Mesh* shared = MakeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0},
                            {{kMeshTopologyTriangles, {0, 2, 1}}, {kMeshTopologyTriangles, {0, 3, 2}}});
    GameObject* go = MakeObject("Owner", {"MeshFilter", "MeshRenderer"});
    MeshFilter* filter = go->QueryComponent<MeshFilter>();
    MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
    filter->SetSharedMesh(shared);
    // Set after the mesh, because giving the filter another mesh ends the batch.
    renderer->SetStaticBatchInfo(1, 1);

    // Asking for the instance is not a plain read: the copy replaces the shared mesh in the
    // filter, and the renderer's cached mesh follows.
    Mesh* copy = filter->GetInstantiatedMesh();
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(shared, copy);
    EXPECT_STREQ("TestMesh Instance", copy->GetName());
    EXPECT_EQ(4u, copy->GetVertexCount());
    EXPECT_EQ(2, copy->GetSubMeshCount());
    EXPECT_EQ(copy, filter->GetSharedMesh());
    EXPECT_EQ(copy, renderer->GetCachedMesh());
    // SetSharedMesh with another mesh would drop the range to 0; the swap to the filter's own copy
    // keeps it at submesh 1, count 1.
    EXPECT_EQ(1, renderer->GetStaticBatchInfo().firstSubMesh);
    EXPECT_EQ(1, renderer->GetStaticBatchInfo().subMeshCount);
    // Asked again, the same copy; editing it leaves the shared mesh alone.
    EXPECT_EQ(copy, filter->GetInstantiatedMesh());
    // Shifts the square by 5 in x. If the copy shared its vertex data, the first vertex of the
    // shared mesh would read 5 and not 0.
    const Vector3f moved[4] = {Vector3f(5, 0, 0), Vector3f(6, 0, 0), Vector3f(6, 1, 0), Vector3f(5, 1, 0)};
    copy->SetVertices(moved, 4);
    Vector3f original[4];
    shared->ExtractVertices(original);
    EXPECT_EQ(0.0f, original[0].x);

    // Without a mesh, a new empty one.
    GameObject* bare = MakeObject("Bare", {"MeshFilter"});
    // The filter never had a mesh to copy, so the result is a mesh with no vertices, and the
    // filter keeps it as its own.
    Mesh* fresh = bare->QueryComponent<MeshFilter>()->GetInstantiatedMesh();
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(0u, fresh->GetVertexCount());
    EXPECT_EQ(fresh, bare->QueryComponent<MeshFilter>()->GetSharedMesh());
}
