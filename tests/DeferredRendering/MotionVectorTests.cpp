// The camera motion vectors texture through whole camera renders: the
// camera's own motion for every pixel, moving objects on top.

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "Runtime/Camera/MotionVectorRenderLoop.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/Graphics/MeshRenderer/LODGroupManager.h"
#include "Runtime/Misc/PlatformServices.h"
#include "tests/Camera/TestShaders.h"
#include "tests/DeferredRendering/DeferredSceneSupport.h"

namespace
{
class MotionVectorTest : public DeferredSceneTest
{
protected:
    // What the player loop does as a frame starts: the renderers'
    // transforms and the cameras' view-projections of the last frame become
    // the previous ones.
    static void NextFrame()
    {
        if (RendererUpdateTable* table = GetRendererUpdateTablePtr())
            table->AdvanceFrame();
        GetCameraRegistry().StorePreviousViewProjection();
    }
};
}

TEST_F(MotionVectorTest, MovingObjectsWriteTheirMotionOverTheStillCamera)
{
    ASSERT_TRUE(MotionVectorsSupported());
    MeshRenderer* block = MakeBox("Block", Vector3f(0, 1, 0), Vector3f(2, 2, 2), true);
    MakeSceneLight(kLightDirectional, Vector3f(0, 5, 0), DeferredEuler(90, 0, 0));
    m_Camera->SetDepthTextureMode(5);
    for (int path : {1, 3})
    {
        block->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 1, 0));
        NextFrame();
        Render(path);
        // One to the right since the last frame: at the top's height of 8
        // below the camera that is 1 / (8 tan 30) of the half screen.
        block->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(1, 1, 0));
        NextFrame();
        Render(path);
        EXPECT_EQ(1, GetMotionVectorStats().cameraPasses);
        EXPECT_EQ(1, GetMotionVectorStats().objects) << "the block only: the floor stands still";
        RenderTexture* motion = FindTexture("Camera MotionVectors");
        ASSERT_NE(nullptr, motion);
        const std::vector<uint8_t> pixels = ReadTexture(*motion);
        const float expected = 255.0f * 0.5f / (8.0f * std::tan(3.1415927f / 6.0f));
        const size_t top = FloorPixel(1, 0, 2.0f);
        EXPECT_NEAR(expected, pixels[top], 2.0f) << "path " << path;
        EXPECT_NEAR(0, pixels[top + 1], 1) << "path " << path;
        // The floor only moves with the camera, which stands still.
        EXPECT_EQ(0, pixels[FloorPixel(-4, -4)]) << "path " << path;
        EXPECT_EQ(0, pixels[FloorPixel(-4, -4) + 1]) << "path " << path;
    }
}

TEST_F(MotionVectorTest, CameraMotionMovesEveryPixel)
{
    MakeSceneLight(kLightDirectional, Vector3f(0, 5, 0), DeferredEuler(90, 0, 0));
    m_Camera->SetDepthTextureMode(5);
    Render(1);
    // The camera moves one to -x: the floor 10 below moves right on screen.
    m_Camera->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(-1, 10, 0));
    NextFrame();
    Render(1);
    EXPECT_EQ(0, GetMotionVectorStats().objects);
    const std::vector<uint8_t> pixels = ReadTexture(*FindTexture("Camera MotionVectors"));
    const float expected = 255.0f * 0.5f / (10.0f * std::tan(3.1415927f / 6.0f));
    EXPECT_NEAR(expected, pixels[FloorPixel(-2, -2)], 2.0f);
    EXPECT_NEAR(expected, pixels[FloorPixel(-3, 2)], 2.0f);
    // Without the motion bit in the depth texture mode nothing is drawn.
    m_Camera->SetDepthTextureMode(1);
    GetMotionVectorStats() = MotionVectorStats();
    Render(1);
    EXPECT_EQ(0, GetMotionVectorStats().cameraPasses);
    // Nor with the setting switched off (mode 0), though it names a shader.
    m_Camera->SetDepthTextureMode(5);
    m_Graphics->m_MotionVectors.m_Mode = 0;
    EXPECT_FALSE(MotionVectorsSupported());
    GetMotionVectorStats() = MotionVectorStats();
    Render(1);
    EXPECT_EQ(0, GetMotionVectorStats().cameraPasses);
    m_Graphics->m_MotionVectors.m_Mode = 1;
}

// A camera drawn a second time in one frame (an explicit render) still
// compares with the last frame's matrices: the history moves on only when
// the next frame starts.
TEST_F(MotionVectorTest, ACameraDrawnTwiceInAFrameKeepsTheLastFramesMotion)
{
    MakeSceneLight(kLightDirectional, Vector3f(0, 5, 0), DeferredEuler(90, 0, 0));
    m_Camera->SetDepthTextureMode(5);
    Render(1);
    NextFrame();
    m_Camera->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(-1, 10, 0));
    const float expected = 255.0f * 0.5f / (10.0f * std::tan(3.1415927f / 6.0f));
    for (int draw = 0; draw < 2; ++draw)
    {
        Render(1);
        const std::vector<uint8_t> pixels = ReadTexture(*FindTexture("Camera MotionVectors"));
        EXPECT_NEAR(expected, pixels[FloorPixel(-2, -2)], 2.0f) << "draw " << draw;
    }
    // The next frame, with the camera still, has no camera motion.
    NextFrame();
    Render(1);
    EXPECT_EQ(0, ReadTexture(*FindTexture("Camera MotionVectors"))[FloorPixel(-2, -2)]);
}

namespace
{
// A motion-vectors pass of its own that writes the object's LOD fade.
Shader* MakeLODFadeMotionShader()
{
    std::string source = kTestColorSource;
    using Replacement = std::pair<std::string, std::string>;
    for (const auto& [from, to] : {Replacement("uniform mediump vec4 _Color;", "uniform mediump vec4 velmo_LODFade;"),
                                   Replacement("fragColor = _Color;", "fragColor = vec4(velmo_LODFade.x, 0.0, 0.0, 1.0);")})
        source.replace(source.find(from), from.size(), to);
    return MakeTestShader("Test/LODFadeMotion", false, 1, source.c_str(), "MOTIONVECTORS");
}
} // namespace

// Both levels of a cross-fading LOD group write their motion at full
// strength: the fade only keeps its mode, its value is 1.
TEST_F(MotionVectorTest, ObjectsInALODCrossFadeWriteTheirMotionWhole)
{
    StartStartupClock(); // LOD selections need the clock running
    MakeSceneLight(kLightDirectional, Vector3f(0, 5, 0), DeferredEuler(90, 0, 0));
    m_Camera->SetDepthTextureMode(5);
    Shader* shader = MakeLODFadeMotionShader();
    // A 2-unit group 2.6 below the camera sits at relative distance 3.0,
    // inside level 0's band (2.5 to 3.33): the levels fade 0.4 and 0.6.
    const float height = 10.0f - 3.0f / 1.1547005f;
    LODGroup group;
    group.fadeMode = kLODFadeCrossFade;
    for (auto [relativeHeight, width] : {std::pair{0.6f, 0.5f}, std::pair{0.3f, 0.0f}})
    {
        MeshRenderer* level = MakeBox("Level", Vector3f(0, height, 0), Vector3f(1, 0.1f, 1), false);
        level->SetMaterialAt(Material::CreateMaterial(shader, 0)->GetInstanceID(), 0);
        LODLevel lod;
        lod.screenRelativeHeight = relativeHeight;
        lod.fadeTransitionWidth = width;
        lod.renderers.push_back(level->GetInstanceID());
        group.levels.push_back(lod);
    }
    LODGroupManager& manager = *GetLODGroupManager();
    group.groupSlot = manager.AddGroupSlot();
    manager.UpdateGroup(group.groupSlot, group, Vector3f(0, height, 0), 2.0f);
    AttachLODGroupRenderers(group);
    // Selections refresh only once a millisecond has passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    NextFrame();
    Render(1);
    EXPECT_EQ(2, GetMotionVectorStats().objects);
    const std::vector<uint8_t> pixels = ReadTexture(*FindTexture("Camera MotionVectors"));
    EXPECT_EQ(255, pixels[FloorPixel(0, 0, height)]);
    DetachLODGroupRenderers(group);
    CleanupLODGroupManager();
    InitializeLODGroupManager();
}

TEST_F(MotionVectorTest, RendererModesChooseWhoWritesItsOwnMotion)
{
    // Camera-only motion skips a moving object; forced no-motion draws even
    // a still one, with zero motion.
    MeshRenderer* block = MakeBox("Block", Vector3f(0, 1, 0), Vector3f(2, 2, 2), true);
    MakeSceneLight(kLightDirectional, Vector3f(0, 5, 0), DeferredEuler(90, 0, 0));
    m_Camera->SetDepthTextureMode(5);
    block->SetMotionVectorsMode(0);
    m_Floor->SetMotionVectorsMode(2);
    Render(1);
    block->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(1, 1, 0));
    NextFrame();
    Render(1);
    EXPECT_EQ(1, GetMotionVectorStats().objects) << "the floor only";
    const std::vector<uint8_t> pixels = ReadTexture(*FindTexture("Camera MotionVectors"));
    EXPECT_EQ(0, pixels[FloorPixel(1, 0, 2.0f)]) << "the block moves with the camera, which stands still";
    EXPECT_EQ(0, pixels[FloorPixel(-4, -4)]);
}

// The non-jittered view-projection is kept in the device's clip convention:
// a device whose clip depth runs 0..1 gets z' = (z + w) / 2.
TEST_F(MotionVectorTest, TheNonJitteredViewProjectionIsInTheDevicesClipConvention)
{
    struct CapsScope
    {
        GraphicsCaps saved = *GetGraphicsCaps();
        ~CapsScope() { *GetGraphicsCaps() = saved; }
    } caps;
    const Matrix4x4f gl = m_Camera->GetProjectionMatrix() * m_Camera->GetWorldToViewMatrix();
    for (uint8_t minusOneToOne : {1, 0})
    {
        GetGraphicsCaps()->clipDepthMinusOneToOne = minusOneToOne;
        GetGraphicsCaps()->usesReversedZ = 0;
        const Matrix4x4f vp = ComputeNonJitteredViewProjection(*m_Camera);
        for (int c = 0; c < 4; ++c)
        {
            const float z = minusOneToOne ? gl.Get(2, c) : 0.5f * gl.Get(2, c) + 0.5f * gl.Get(3, c);
            EXPECT_NEAR(z, vp.Get(2, c), 1e-5f) << int(minusOneToOne) << " column " << c;
            EXPECT_NEAR(gl.Get(0, c), vp.Get(0, c), 1e-5f);
        }
    }
}

// A new material count marks the renderer's transform for its renderer
// update system, so the next update recomputes its bounds and matrix (and
// its motion history).
TEST_F(MotionVectorTest, ANewMaterialCountRefreshesTheRenderersSceneNode)
{
    MeshRenderer* block = MakeBox("Block", Vector3f(0, 1, 0), Vector3f(2, 2, 2), true);
    RendererUpdateTable* table = GetRendererUpdateTablePtr();
    ASSERT_NE(nullptr, table);
    const TransformAccess access = block->GetGameObject().QueryComponent<Transform>()->GetTransformAccess();
    const uint64_t systems = table->GetAllSystemsMask() & access.hierarchy->interested[access.index];
    ASSERT_NE(0u, systems);
    access.hierarchy->changed[access.index] &= ~systems;
    block->SetMaterialCount(2);
    EXPECT_EQ(systems, access.hierarchy->changed[access.index] & systems);
}
