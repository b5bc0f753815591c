// Level-of-detail groups seen through a camera's culling: each camera
// distance keeps only the renderers of the selected level, the quality
// level's LOD bias moves the switch, and a cross-fade band hands both
// levels' nodes their complementary fades.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/QualitySettings.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/MeshRenderer/LODGroupManager.h"
#include "Runtime/Graphics/MeshRenderer/MeshRendererNodes.h"
#include "Runtime/Misc/PlatformServices.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "tests/MeshRenderer/MeshRendererTestSupport.h"
#include "tests/Support/TestObjects.h"

namespace
{
class LODCullingTest : public MeshRendererDrawTest
{
protected:
    void SetUp() override
    {
        MeshRendererDrawTest::SetUp();
        StartStartupClock(); // as the player does: selections need the clock running
        GetScreenManager().SetScreenSize(64, 64);
        m_Camera = MakeObject("Camera", {"Camera"})->QueryComponent<Camera>();
        Mesh* mesh = MakeMesh({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, {{kMeshTopologyTriangles, {0, 2, 1, 0, 3, 2}}});
        m_Near = MakeRenderer("Near", mesh);
        m_Far = MakeRenderer("Far", mesh);
    }

    void TearDown() override
    {
        DetachLODGroupRenderers(m_Group);
        // Group slots are never handed back: start the next test with a
        // fresh global manager.
        CleanupLODGroupManager();
        InitializeLODGroupManager();
        MeshRendererDrawTest::TearDown();
    }

    MeshRenderer* MakeRenderer(const char* name, Mesh* mesh)
    {
        GameObject* go = MakeObject(name, {"MeshFilter", "MeshRenderer"});
        go->QueryComponent<MeshFilter>()->SetSharedMesh(mesh);
        MeshRenderer* renderer = go->QueryComponent<MeshRenderer>();
        renderer->SetMaterialAt(ColorMaterial(1, 1, 1)->GetInstanceID(), 0);
        return renderer;
    }

    // Level 0 shows Near from 0.6 of the screen height, level 1 Far from 0.3;
    // a 2-unit group centred on the quads, straight ahead of the camera.
    void MakeGroup(int fadeMode, float nearBandWidth)
    {
        m_Group.fadeMode = fadeMode;
        for (auto [height, width, renderer] : {std::tuple{0.6f, nearBandWidth, m_Near}, std::tuple{0.3f, 0.0f, m_Far}})
        {
            LODLevel level;
            level.screenRelativeHeight = height;
            level.fadeTransitionWidth = width;
            level.renderers.push_back(static_cast<MeshRenderer*>(renderer)->GetInstanceID());
            m_Group.levels.push_back(level);
        }
        LODGroupManager& manager = *GetLODGroupManager();
        m_Group.groupSlot = manager.AddGroupSlot();
        manager.UpdateGroup(m_Group.groupSlot, m_Group, Vector3f(0.5f, 0.5f, 0), 2.0f);
        AttachLODGroupRenderers(m_Group);
    }

    // The renderers culling keeps with the camera this far in front of the
    // group. Selections refresh only after a millisecond has passed.
    std::vector<Renderer*> VisibleAt(float distance, CullingResults& results)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        m_Camera->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0.5f, 0.5f, -distance));
        m_Camera->Cull(results);
        std::vector<Renderer*> out;
        for (int l = 0; l < kRendererListCount; ++l)
            for (int i = 0; i < results.visible[l].count; ++i)
            {
                const RenderSceneNode& node = results.rendererLists[l].nodes[results.visible[l].indices[static_cast<size_t>(i)]];
                out.push_back(static_cast<Renderer*>(node.renderer));
            }
        return out;
    }

    Camera* m_Camera = nullptr;
    MeshRenderer* m_Near = nullptr;
    MeshRenderer* m_Far = nullptr;
    LODGroup m_Group;
};

// With field of view 60 and bias 1 the relative distance is 1.1547 times the
// camera distance; level switches lie at 3.33 and 6.67.
TEST_F(LODCullingTest, EachDistanceKeepsTheSelectedLevelOnly)
{
    MakeGroup(kLODFadeNone, 0.0f);
    EXPECT_EQ(m_Group.groupSlot, static_cast<int>(m_Near->GetLODGroupSlot()));
    EXPECT_EQ(2, m_Far->GetLODMask());
    CullingResults results;
    EXPECT_EQ(std::vector<Renderer*>{m_Near}, VisibleAt(2.0f, results));
    EXPECT_EQ(std::vector<Renderer*>{m_Far}, VisibleAt(4.0f, results));
    EXPECT_TRUE(VisibleAt(20.0f, results).empty()) << "beyond the last level the group is culled";

    // The quality level's LOD bias (Ultra: 2) halves the relative distance.
    QualitySettings* quality = MakeGameManager<QualitySettings>(kQualitySettings);
    quality->Reset();
    quality->ApplySettings(-1, false);
    EXPECT_EQ(2.0f, GetLODGroupManager()->GetLODBias());
    EXPECT_EQ(std::vector<Renderer*>{m_Near}, VisibleAt(4.0f, results));

    // Out of the group, both draw again.
    DetachLODGroupRenderers(m_Group);
    std::vector<Renderer*> all = VisibleAt(20.0f, results);
    std::sort(all.begin(), all.end());
    std::vector<Renderer*> both = {m_Near, m_Far};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, all);
}

// The near level's band (width 0.5) spans relative distances 2.5 to 3.33; at
// 3.0 the group fades 0.4 of the way and both levels draw.
TEST_F(LODCullingTest, ACrossFadeBandExtractsBothLevelsWithComplementaryFades)
{
    MakeGroup(kLODFadeCrossFade, 0.5f);
    CullingResults results;
    ASSERT_EQ(2u, VisibleAt(3.0f / 1.1547005f, results).size());
    RenderNodeQueue queue(kMemTempAlloc);
    ASSERT_TRUE(RenderNodeQueue::ExtractCullingResults(results, 0, queue));
    ASSERT_EQ(2, queue.GetNodeCount());
    for (int i = 0; i < 2; ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        const float expected = node.rendererInstanceID == m_Near->GetInstanceID() ? 0.4f : 0.6f;
        EXPECT_NEAR(expected, node.lodFade, 1e-3f) << "node " << i;
    }
    queue.Cleanup();
}
} // namespace
