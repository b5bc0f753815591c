/*
 * Checks how a list of camera IDs is grouped into stacks, where a stack's state sends its drawing,
 * and how cameras let go of a render texture that is released. BuildCameraStacks turns the IDs
 * into stacks; CameraStackState is then given one stack and its current camera, and answers with a
 * kind of target and a texture ID, 0 being the screen.
 */
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "tests/Camera/CameraTestSupport.h"

TEST_F(CameraTest, NeighboursWithEqualTargetsShareAStack)
{
    Camera* a1 = MakeCamera("A1");
    Camera* a2 = MakeCamera("A2");
    Camera* b = MakeCamera("B");
    Camera* a3 = MakeCamera("A3");
    Camera* off = MakeCamera("Off");
    b->SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
    off->SetEnabled(false);

    dynamic_array<int32_t> ids;
    // The order of this list decides which cameras are neighbours, and the disabled one sits
    // between B and A3.
    for (Camera* c : {a1, a2, b, off, a3})
        ids.push_back(c->GetInstanceID());
    dynamic_array<CameraStack> stacks;
    BuildCameraStacks(ids, stacks);
    // A1 and A2 share the first stack, B's half-width viewport starts a second, and the disabled
    // camera is left out. A3 matches A1 but is not next to it, so it gets a third stack: joining
    // the first would draw it before B.
    ASSERT_EQ(3u, stacks.size());
    EXPECT_EQ(2u, stacks[0].cameras.size());
    EXPECT_EQ(b->GetInstanceID(), stacks[1].cameras[0]);
    ASSERT_EQ(1u, stacks[2].cameras.size());
    EXPECT_EQ(a3->GetInstanceID(), stacks[2].cameras[0]);
}

TEST_F(CameraTest, StackStateChoosesWhereTheStackRenders)
{
    struct Case
    {
        const char* name;
        int32_t target;
        int renderingPath;
        int kind;
        int32_t renderTarget;
    };
    const Case cases[] = {
        {"screen", 0, 1, kCameraTargetBackBuffer, 0},
        {"texture", 777, 1, kCameraTargetOwn, 777},
        // Deferred shading needs an intermediate; with no pool the stack
        // draws into the final target.
        {"deferred", 0, 3, kCameraTargetIntermediate, 0},
        {"deferred texture", 778, 3, kCameraTargetOwn, 778},
    };
    // A device that can shade deferred, so the path is kept.
    GraphicsCaps& caps = *GetGraphicsCaps();
    // The capabilities are shared by the whole process, so the old value is kept and put back
    // after the loop.
    const uint8_t savedDeferred = caps.supportsDeferredShading;
    caps.supportsDeferredShading = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Camera* camera = MakeCamera(c.name);
        camera->SetTargetBuffersFromTexture(c.target);
        camera->SetRenderingPathSetting(c.renderingPath);
        dynamic_array<int32_t> ids;
        ids.push_back(camera->GetInstanceID());
        dynamic_array<CameraStack> stacks;
        BuildCameraStacks(ids, stacks);
        ASSERT_EQ(1u, stacks.size());
        CameraStackState state;
        // The stack is begun before its camera is set. With a single camera in it, that camera is
        // also the last.
        state.BeginStack(stacks[0], true);
        state.SetCurrentCamera(camera);
        EXPECT_EQ(c.kind, state.GetTargetKind());
        EXPECT_EQ(c.renderTarget, state.GetRenderTarget(true));
        EXPECT_TRUE(state.IsLastCamera());
        // Keeps this case's camera from staying enabled during the next one.
        camera->SetEnabled(false);
    }
    caps.supportsDeferredShading = savedDeferred;
}

TEST_F(CameraTest, ReleasingATargetedTextureSendsCamerasToTheScreen)
{
    Camera* enabled = MakeCamera("Enabled");
    Camera* disabled = MakeCamera("Disabled");
    Camera* inactive = MakeCamera("Inactive");
    Camera* other = MakeCamera("Other");
    enabled->SetTargetBuffersFromTexture(501);
    disabled->SetTargetBuffersFromTexture(501);
    disabled->SetEnabled(false);
    inactive->SetTargetBuffersFromTexture(501);
    inactive->GetGameObject().SetActive(false);
    other->SetTargetBuffersFromTexture(502);

    // The release must reach cameras that are not registered for drawing too, or a disabled one
    // would still name the dead texture when enabled later.
    CheckCamerasOnRenderTextureRelease(501);
    EXPECT_EQ(0, enabled->GetTargetTextureID());
    EXPECT_EQ(0, disabled->GetTargetTextureID());
    EXPECT_EQ(0, inactive->GetTargetTextureID());
    EXPECT_EQ(502, other->GetTargetTextureID());
    // The enabled cameras complain, on an inactive game object as well.
    EXPECT_EQ(2, CountLogs("Releasing render texture that is set as Camera.targetTexture!"));

    // The surface check forgets a current target that is going away.
    other->SetCurrentTargetID(502);
    // No surface is passed, so the current target is matched by the texture ID alone.
    CheckCamerasOnRenderSurfaceRelease(nullptr, 502);
    EXPECT_EQ(0, other->GetCurrentTargetID());
    // No camera here was given explicit buffers, so the warning about those must stay silent.
    EXPECT_EQ(0, CountLogs("Camera.SetTargetBuffers"));
}
