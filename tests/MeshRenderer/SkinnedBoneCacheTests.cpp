// The skinned renderers' bone-hierarchy caches: built once the bounds are
// known, answering bone matrices and transform data as the Transform objects
// do, and dropped by the hierarchy changes that make them stale.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/MeshRenderer/SkinnedMeshRendererManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "tests/MeshRenderer/MeshRendererTestSupport.h"

namespace skinned_bone_cache_tests
{

namespace
{
void ExpectMatrixNear(const Matrix4x4f& expected, const Matrix4x4f& actual, const char* where)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-4f) << where << " element " << i;
}

void ExpectBoxNear(const AABB& expected, const AABB& actual, const char* where)
{
    for (int a = 0; a < 3; ++a)
    {
        EXPECT_NEAR(expected.GetCenter()[a], actual.GetCenter()[a], 1e-4f) << where << " centre " << a;
        EXPECT_NEAR(expected.GetExtent()[a], actual.GetExtent()[a], 1e-4f) << where << " extent " << a;
    }
}

Matrix4x4f Translation(float x, float y)
{
    Matrix4x4f m(Matrix4x4f::kIdentity);
    m.SetPosition(Vector3f(x, y, 0));
    return m;
}

class SkinnedBoneCacheTest : public MeshRendererTest
{
protected:
    SkinnedMeshRendererManager& Manager() { return *SkinnedMeshRendererManager::Get(); }

    Transform* MakeTransform(const char* name, Transform* parent, const Vector3f& position)
    {
        Transform* t = MakeObject(name, {})->QueryComponent<Transform>();
        if (parent != nullptr)
            t->SetParent(parent, 0);
        t->SetLocalPosition(position);
        return t;
    }

    // Two quads, one weighted to each bone, with bind poses at the bones.
    Mesh* MakeSkinnedMesh()
    {
        std::vector<float> positions = {0, 0, 0, 2, 0, 0, 2, 2, 0, 0, 2, 0, 4, 0, 0, 6, 0, 0, 6, 2, 0, 4, 2, 0};
        Mesh* mesh = MakeMesh(positions, {{kMeshTopologyTriangles, {0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6}}});
        const Matrix4x4f poses[2] = {Translation(0, 0), Translation(-4, 0)};
        mesh->SetBindposes(poses, 2);
        std::vector<BoneWeights4> weights(8);
        for (int v = 0; v < 8; ++v)
        {
            weights[static_cast<size_t>(v)].weight[0] = 1.0f;
            weights[static_cast<size_t>(v)].boneIndex[0] = v < 4 ? 0 : 1;
        }
        EXPECT_TRUE(mesh->SetBoneWeights(weights.data(), 8));
        return mesh;
    }

    // A renderer under `parent` with the two bones.
    SkinnedMeshRenderer* MakeRenderer(const char* name, Transform* parent, Transform* bone0, Transform* bone1)
    {
        GameObject* go = MakeObject(name, {"SkinnedMeshRenderer"});
        go->QueryComponent<Transform>()->SetParent(parent, 0);
        SkinnedMeshRenderer* renderer = go->QueryComponent<SkinnedMeshRenderer>();
        renderer->SetMesh(MakeSkinnedMesh());
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        bones.push_back(PPtr<Transform>(bone0->GetInstanceID()));
        bones.push_back(PPtr<Transform>(bone1->GetInstanceID()));
        renderer->SetBones(bones);
        return renderer;
    }

    // The first slow update computes the stored bounds; then the cache can
    // be built.
    bool Cache(SkinnedMeshRenderer& renderer)
    {
        renderer.ComputeTransformInfo(1);
        Manager().RebuildDirtyCaches();
        return Manager().HasCache(renderer.GetManagerSlot());
    }

    static bool KeyInterest(Transform& key)
    {
        const TransformAccess access = key.GetTransformAccess();
        return TransformHierarchyChangeDispatch::GetSystemInterested(*access.hierarchy, access.index,
                                                                     SkinnedMeshRendererManager::GetBoneHierarchySystem());
    }

    // The slow path's and the cache's transform data agree.
    void ExpectCachedMatchesSlow(SkinnedMeshRenderer& renderer, const char* where)
    {
        renderer.ComputeTransformInfo(2);
        const RendererRenderData slow = renderer.GetRenderData();
        ASSERT_TRUE(Manager().UpdateTransformInfoCached(renderer, 3)) << where;
        const RendererRenderData& cached = renderer.GetRenderData();
        ExpectMatrixNear(slow.worldMatrix, cached.worldMatrix, where);
        ExpectBoxNear(slow.worldBounds, cached.worldBounds, where);
        ExpectBoxNear(slow.localBounds, cached.localBounds, where);
        EXPECT_EQ(slow.transformType, cached.transformType) << where;
    }
};
} // namespace

TEST_F(SkinnedBoneCacheTest, CachedBoneMatricesAndBoundsMatchTheTransforms)
{
    ASSERT_GE(SkinnedMeshRendererManager::GetBoneHierarchySystem(), 0);
    struct Case
    {
        const char* name;
        Vector3f rigScale;
        Quaternionf boneRotation;
    };
    const float h = std::sqrt(0.5f);
    const Case cases[] = {
        {"uniform scale 2", Vector3f(2, 2, 2), Quaternionf(0, 0, h, h)},
        {"mirrored on x, child turned about y", Vector3f(-1, 1, 1), Quaternionf(0, h, 0, h)},
        {"non-uniform", Vector3f(1, 3, 0.5f), Quaternionf(h, 0, 0, h)},
    };
    for (const Case& c : cases)
    {
        Transform* rig = MakeTransform("Rig", nullptr, Vector3f(1, 2, 3));
        rig->SetLocalScale(c.rigScale);
        rig->SetLocalRotation(Quaternionf(0, 0, 0.2588190f, 0.9659258f));
        Transform* bone0 = MakeTransform("Bone0", rig, Vector3f(0, 0, 0));
        Transform* bone1 = MakeTransform("Bone1", bone0, Vector3f(4, 0, 0));
        bone1->SetLocalRotation(c.boneRotation);
        SkinnedMeshRenderer* renderer = MakeRenderer("Body", rig, bone0, bone1);
        renderer->SetRootBone(bone0);

        // Not cached while the stored bounds are unknown.
        Manager().RebuildDirtyCaches();
        EXPECT_FALSE(Manager().HasCache(renderer->GetManagerSlot())) << c.name;
        ASSERT_TRUE(Cache(*renderer)) << c.name;
        // The key: the lowest common ancestor of the root bone and the bones.
        EXPECT_EQ(bone0->GetGameObjectPtr()->GetInstanceID(), Manager().GetCacheKey(renderer->GetManagerSlot())) << c.name;
        EXPECT_TRUE(KeyInterest(*bone0)) << c.name;

        Matrix4x4f cached[2], direct[2];
        ASSERT_TRUE(SkinnedMeshRendererManager::GetBoneWorldMatrices(*renderer, cached, 2)) << c.name;
        bone0->GetLocalToWorldMatrixInto(direct[0]);
        bone1->GetLocalToWorldMatrixInto(direct[1]);
        ExpectMatrixNear(direct[0], cached[0], c.name);
        ExpectMatrixNear(direct[1], cached[1], c.name);
        Matrix4x4f tooMany[3];
        EXPECT_FALSE(SkinnedMeshRendererManager::GetBoneWorldMatrices(*renderer, tooMany, 3)) << c.name;

        ExpectCachedMatchesSlow(*renderer, c.name);
        // The scale-free world matrix turns as the root bone does.
        Matrix4x4f rotation;
        QuaternionToMatrix(bone0->GetRotation(), rotation);
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col)
                EXPECT_NEAR(rotation.Get(r, col), renderer->GetRenderData().worldMatrix.Get(r, col), 1e-4f) << c.name;

        // Bounds from the bone boxes, dirty and clean alike.
        renderer->SetUpdateWhenOffscreen(true);
        EXPECT_FALSE(Manager().HasCache(renderer->GetManagerSlot())) << c.name;
        ASSERT_TRUE(Cache(*renderer)) << c.name;
        ExpectCachedMatchesSlow(*renderer, c.name);
    }
}

TEST_F(SkinnedBoneCacheTest, HierarchyChangesDropTheCachesTheyMakeStale)
{
    Transform* rig = MakeTransform("Rig", nullptr, Vector3f(0, 0, 0));
    Transform* bone0 = MakeTransform("Bone0", rig, Vector3f(0, 0, 0));
    Transform* bone1 = MakeTransform("Bone1", bone0, Vector3f(4, 0, 0));
    SkinnedMeshRenderer* a = MakeRenderer("A", rig, bone0, bone1);
    SkinnedMeshRenderer* b = MakeRenderer("B", rig, bone0, bone1);
    ASSERT_TRUE(Cache(*a));
    ASSERT_TRUE(Cache(*b));

    // Two caches share the key's interest; removing one keeps it.
    b->SetEnabled(false);
    EXPECT_TRUE(KeyInterest(*rig));
    EXPECT_TRUE(Manager().HasCache(a->GetManagerSlot()));

    // A transform added below the key drops every cache of that key.
    Transform* extra = MakeTransform("Extra", nullptr, Vector3f(0, 0, 0));
    extra->SetParent(bone1, 0);
    EXPECT_FALSE(Manager().HasCache(a->GetManagerSlot()));
    EXPECT_TRUE(Manager().IsDirty(a->GetManagerSlot()));
    EXPECT_FALSE(KeyInterest(*rig));

    // Re-parenting the renderer itself marks it dirty.
    ASSERT_TRUE(Cache(*a));
    a->GetGameObject().QueryComponent<Transform>()->SetParent(bone0, 0);
    EXPECT_TRUE(Manager().IsDirty(a->GetManagerSlot()));

    // Bones in another hierarchy never give a cache: the slow path serves.
    Transform* otherRig = MakeTransform("OtherRig", nullptr, Vector3f(5, 0, 0));
    Transform* far0 = MakeTransform("Far0", otherRig, Vector3f(0, 0, 0));
    Transform* far1 = MakeTransform("Far1", otherRig, Vector3f(4, 0, 0));
    SkinnedMeshRenderer* apart = MakeRenderer("Apart", rig, far0, far1);
    EXPECT_FALSE(Cache(*apart));
    Matrix4x4f matrices[2];
    EXPECT_TRUE(SkinnedMeshRendererManager::GetBoneWorldMatrices(*apart, matrices, 2));
    EXPECT_NEAR(9.0f, matrices[1].GetPosition().x, 1e-5f);
    EXPECT_FALSE(Manager().UpdateTransformInfoCached(*apart, 4));
}

TEST_F(SkinnedBoneCacheTest, TheTransformUpdateRefreshesCachedRenderersInJobs)
{
    Transform* rig = MakeTransform("Rig", nullptr, Vector3f(0, 0, 0));
    Transform* bone0 = MakeTransform("Bone0", rig, Vector3f(0, 0, 0));
    Transform* bone1 = MakeTransform("Bone1", bone0, Vector3f(4, 0, 0));
    SkinnedMeshRenderer* moved = MakeRenderer("Moved", rig, bone0, bone1);
    SkinnedMeshRenderer* still = MakeRenderer("Still", rig, bone0, bone1);
    RendererScene& scene = GetRendererScene();
    RendererUpdateTable& table = GetRendererUpdateTable();
    table.ProcessTransformChanges(scene); // the first, slow update: bounds known
    moved->SetUpdateWhenOffscreen(true);
    still->SetUpdateWhenOffscreen(true);
    table.AdvanceFrame();
    table.ProcessTransformChanges(scene); // caches built
    ASSERT_TRUE(Manager().HasCache(moved->GetManagerSlot()));
    ASSERT_TRUE(Manager().HasCache(still->GetManagerSlot()));

    // The bones move: one renderer's own transform moves too and goes
    // through the job, the other is refreshed by the pending pass only.
    bone0->SetPosition(Vector3f(10, 0, 0));
    moved->GetGameObject().QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 5, 0));
    table.AdvanceFrame();
    table.ProcessTransformChanges(scene);
    EXPECT_EQ(0, Manager().GetPendingCount());
    for (SkinnedMeshRenderer* renderer : {moved, still})
    {
        const AABB box = renderer->GetRenderData().worldBounds;
        EXPECT_NEAR(13.0f, box.GetCenter().x, 1e-4f);
        EXPECT_NEAR(3.0f, box.GetExtent().x, 1e-4f);
        EXPECT_EQ(table.GetCurrentFrame(), renderer->GetTransformUpdateFrame());
    }
}

}  // namespace skinned_bone_cache_tests
