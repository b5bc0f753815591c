// Command buffers attached to cameras run at their event's point of the
// render, seen from pixels read back: a buffer that fills a target with one
// colour shows what was drawn before it and what after. Also the lists'
// references, the native render callbacks and buffers shared by cameras.

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/ShadowMapRendering.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Camera/SkyboxDrawing.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "tests/DeferredRendering/DeferredSceneSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Appends commands in the stream's encoding.
class StreamWriter
{
public:
    explicit StreamWriter(RenderingCommandBuffer& buffer) : m_Stream(buffer.GetStream()) {}

    StreamWriter& Command(uint32_t id)
    {
        Align(4);
        return Put(id);
    }
    template<class T>
    StreamWriter& Put(const T& value)
    {
        const size_t at = m_Stream.size();
        m_Stream.resize_uninitialized(at + sizeof(T));
        std::memcpy(m_Stream.data() + at, &value, sizeof(T));
        return *this;
    }
    // Binds a built-in texture (type 2: the camera's current target).
    StreamWriter& SetBuiltinTarget(int32_t type)
    {
        return Command(kRenderCommandSetRenderTarget).Put(uint32_t(0xFFFFFFFFu)).Put(type).Put(int32_t(-1)).Put(int32_t(0)).Put(int32_t(-1)).Put(int32_t(0));
    }
    StreamWriter& ClearColor(float r, float g, float b)
    {
        return Command(kRenderCommandClearRenderTarget).Put(r).Put(g).Put(b).Put(1.0f).Put(uint32_t(1)).Put(1.0f).Put(int32_t(0));
    }
    void Align(size_t alignment)
    {
        while (m_Stream.size() % alignment != 0)
            Put(uint8_t(0));
    }

private:
    dynamic_array<uint8_t>& m_Stream;
};

struct RGB
{
    int r, g, b;
};
const RGB kRed = {255, 0, 0};

bool Near(const std::vector<uint8_t>& pixels, size_t at, const RGB& c)
{
    return std::abs(pixels[at] - c.r) <= 2 && std::abs(pixels[at + 1] - c.g) <= 2 && std::abs(pixels[at + 2] - c.b) <= 2;
}

std::string Describe(const std::vector<uint8_t>& pixels, size_t at)
{
    return "(" + std::to_string(pixels[at]) + ", " + std::to_string(pixels[at + 1]) + ", " + std::to_string(pixels[at + 2]) + ")";
}

class CameraEventTest : public DeferredSceneTest
{
protected:
    void SetUp() override
    {
        DeferredSceneTest::SetUp();
        InstallCameraCommandBufferHooks();
    }

    void TearDown() override
    {
        for (RenderingCommandBuffer* buffer : m_Buffers)
            buffer->Release();
        m_Buffers.clear();
        // The sky's meshes belong to this test's device.
        ReleaseSkyboxMeshes();
        DeferredSceneTest::TearDown();
    }

    RenderingCommandBuffer* NewBuffer(const char* name)
    {
        RenderingCommandBuffer* buffer = VELMO_NEW(RenderingCommandBuffer, kMemDefault, kMemDefault);
        buffer->SetName(name);
        m_Buffers.push_back(buffer);
        return buffer;
    }

    // A buffer that fills a built-in target with one colour.
    RenderingCommandBuffer* FillBuffer(int32_t builtinType, float r, float g, float b)
    {
        RenderingCommandBuffer* buffer = NewBuffer("Fill");
        StreamWriter(*buffer).SetBuiltinTarget(builtinType).ClearColor(r, g, b);
        return buffer;
    }
    RenderingCommandBuffer* FillBuffer(int32_t builtinType, const RGB& c)
    {
        return FillBuffer(builtinType, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f);
    }

    // Outside the floor the camera sees the background.
    static constexpr size_t kBackground = (1 * kSize + 1) * 4;
    static size_t Floor() { return FloorPixel(0, 0); }

    std::vector<RenderingCommandBuffer*> m_Buffers;
};

struct EventCase
{
    int event;
    bool floorCovered;      // the fill hides the floor
    bool backgroundCovered; // the fill shows where nothing is drawn
};

class CameraEventRender : public CameraEventTest
{
protected:
    static RGB At(const std::vector<uint8_t>& pixels, size_t at) { return RGB{pixels[at], pixels[at + 1], pixels[at + 2]}; }

    // Runs each case's fill at its event and checks the floor and the
    // background; without the buffer the frame is the plain one again.
    void Check(int path, RenderingCommandBuffer* fill, const EventCase* cases, size_t count, const RGB& color)
    {
        const size_t floor = Floor();
        const std::vector<uint8_t> plain = Render(path);
        ASSERT_FALSE(Near(plain, floor, color)) << "the floor differs from the fill";
        ASSERT_FALSE(Near(plain, kBackground, color));
        for (size_t i = 0; i < count; ++i)
        {
            const EventCase& c = cases[i];
            ASSERT_TRUE(m_Camera->AddCommandBuffer(c.event, fill));
            const std::vector<uint8_t> frame = Render(path);
            const RGB floorWanted = c.floorCovered ? color : At(plain, floor);
            const RGB backgroundWanted = c.backgroundCovered ? color : At(plain, kBackground);
            EXPECT_TRUE(Near(frame, floor, floorWanted)) << "path " << path << " event " << c.event << " floor " << Describe(frame, floor);
            EXPECT_TRUE(Near(frame, kBackground, backgroundWanted))
                << "path " << path << " event " << c.event << " background " << Describe(frame, kBackground);
            m_Camera->RemoveCommandBuffer(c.event, fill);
            EXPECT_EQ(0, m_Camera->GetCommandBufferCount());
            const std::vector<uint8_t> after = Render(path);
            EXPECT_TRUE(Near(after, floor, At(plain, floor))) << "removed: event " << c.event;
            EXPECT_TRUE(Near(after, kBackground, At(plain, kBackground))) << "removed: event " << c.event;
        }
    }
};
} // namespace

TEST_F(CameraEventRender, ForwardEventsRunAtTheirPoints)
{
    // The camera clears before event 10, so a fill there is drawn over by
    // the floor; from event 11 on the fill covers the opaque objects. The
    // events of the depth textures and the deferred passes do not run.
    const EventCase cases[] = {
        {kCameraEventBeforeForwardOpaque, false, true},   {kCameraEventAfterForwardOpaque, true, true},
        {kCameraEventBeforeImageEffectsOpaque, true, true}, {kCameraEventAfterImageEffectsOpaque, true, true},
        {kCameraEventBeforeForwardAlpha, true, true},     {kCameraEventAfterForwardAlpha, true, true},
        {kCameraEventBeforeImageEffects, true, true},     {kCameraEventAfterImageEffects, true, true},
        {kCameraEventBeforeHaloAndLensFlares, true, true}, {kCameraEventAfterEverything, true, true},
        {kCameraEventAfterGBuffer, false, false},         {kCameraEventAfterDepthTexture, false, false},
        {kCameraEventAfterFinalPass, false, false},
    };
    Check(1, FillBuffer(2, kRed), cases, sizeof(cases) / sizeof(cases[0]), kRed);
}

TEST_F(CameraEventRender, DeferredShadingEventsRunAroundItsPasses)
{
    m_Camera->SetRenderingPathSetting(3);
    ASSERT_EQ(3, m_Camera->GetRenderingPath()) << "the device runs deferred shading";
    // The lighting target (G-buffer target 3) filled after the G-buffer
    // pass is what the final pass copies onto the floor; filled before it,
    // the pass draws the floor over the fill. The background is never
    // copied from it. Without HDR that target holds light as 2^-light, so
    // (0.5, 1, 1) reads as red.
    const EventCase lighting[] = {
        {kCameraEventAfterGBuffer, true, false},
        {kCameraEventBeforeGBuffer, false, false},
        {kCameraEventBeforeLighting, true, false},
        {kCameraEventBeforeForwardOpaque, false, false}, // no forward objects: the forward loop does not run
    };
    Check(3, FillBuffer(kBuiltinTexGBuffer3, 0.5f, 1.0f, 1.0f), lighting, sizeof(lighting) / sizeof(lighting[0]), kRed);

    // The camera target: the final pass clears it before event 8 and copies
    // the lit floor after it; from event 9 on the fill covers everything.
    const EventCase target[] = {
        {kCameraEventAfterGBuffer, false, false},
        {kCameraEventBeforeFinalPass, false, true},
        {kCameraEventAfterFinalPass, true, true},
        {kCameraEventBeforeImageEffectsOpaque, true, true},
        {kCameraEventAfterEverything, true, true},
    };
    Check(3, FillBuffer(2, kRed), target, sizeof(target) / sizeof(target[0]), kRed);
}

TEST_F(CameraEventRender, DeferredLightingEventsRunAroundItsPasses)
{
    m_Camera->SetRenderingPathSetting(2);
    ASSERT_EQ(2, m_Camera->GetRenderingPath()) << "the device runs deferred lighting";
    const EventCase target[] = {
        {kCameraEventAfterGBuffer, false, false},
        {kCameraEventAfterLighting, false, false},
        {kCameraEventBeforeFinalPass, false, true},
        {kCameraEventAfterFinalPass, true, true},
    };
    Check(2, FillBuffer(2, kRed), target, sizeof(target) / sizeof(target[0]), kRed);
}

// Without a visible light the stand-in light buffer exists by the time the
// lighting's after-event runs: what a buffer adds there is what the final
// pass reads.
TEST_F(CameraEventRender, TheAfterLightingEventSeesTheStandInLightBuffer)
{
    m_Camera->SetRenderingPathSetting(2);
    const size_t floor = Floor();
    const std::vector<uint8_t> plain = Render(2);
    // Half grey in the LDR light buffer encodes one unit of light.
    ASSERT_TRUE(m_Camera->AddCommandBuffer(kCameraEventAfterLighting, FillBuffer(kBuiltinTexLightBuffer, 0.5f, 0.5f, 0.5f)));
    const std::vector<uint8_t> lit = Render(2);
    EXPECT_GT(lit[floor], plain[floor] + 60) << Describe(plain, floor) << " then " << Describe(lit, floor);
}

TEST_F(CameraEventTest, ABufferOnTwoCamerasRunsForEach)
{
    RenderTexture* second = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    second->Reset();
    second->SetWidth(kSize);
    second->SetHeight(kSize);
    second->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(second->Create());
    GameObject* eye = MakeObject("Second", {"Camera"});
    eye->QueryComponent<Transform>()->SetPosition(Vector3f(0, 10, 0));
    eye->QueryComponent<Transform>()->SetRotation(DeferredEuler(90, 0, 0));
    Camera* other = eye->QueryComponent<Camera>();
    other->SetClearFlags(kCameraClearSolidColor);
    other->SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
    other->SetRenderingPathSetting(1);
    other->SetTargetBuffersFromTexture(second->GetInstanceID());

    RenderingCommandBuffer* fill = FillBuffer(2, kRed);
    ASSERT_TRUE(m_Camera->AddCommandBuffer(kCameraEventAfterEverything, fill));
    ASSERT_TRUE(other->AddCommandBuffer(kCameraEventAfterEverything, fill));
    EXPECT_EQ(3, fill->GetRefCount()) << "ours and one per camera list";
    const std::vector<uint8_t> first = Render(1);
    EXPECT_TRUE(Near(first, Floor(), kRed)) << Describe(first, Floor());
    std::vector<uint8_t> pixels = ReadTexture(*second);
    EXPECT_TRUE(Near(pixels, Floor(), kRed)) << Describe(pixels, Floor());

    // Taken from one camera, it still runs on the other.
    m_Camera->RemoveCommandBuffers(kCameraEventAfterEverything);
    EXPECT_EQ(2, fill->GetRefCount());
    const std::vector<uint8_t> again = Render(1);
    EXPECT_FALSE(Near(again, Floor(), kRed));
    pixels = ReadTexture(*second);
    EXPECT_TRUE(Near(pixels, Floor(), kRed));

    // A destroyed camera lets go of its buffers.
    DestroyGameObjectHierarchy(*eye);
    EXPECT_EQ(1, fill->GetRefCount());
    DestroyObject(second);
}

TEST_F(CameraEventTest, ListsCountRemoveAndRefuseBadInput)
{
    RenderingCommandBuffer* a = NewBuffer("A");
    RenderingCommandBuffer* b = NewBuffer("B");
    EXPECT_EQ(0, m_Camera->GetCommandBufferCount());
    ASSERT_TRUE(m_Camera->AddCommandBuffer(kCameraEventAfterSkybox, a));
    ASSERT_TRUE(m_Camera->AddCommandBuffer(kCameraEventAfterSkybox, b));
    ASSERT_TRUE(m_Camera->AddCommandBuffer(kCameraEventAfterSkybox, a));
    ASSERT_TRUE(m_Camera->AddCommandBuffer(kCameraEventBeforeLighting, b));
    EXPECT_EQ(4, m_Camera->GetCommandBufferCount());
    EXPECT_EQ(3, m_Camera->GetCommandBufferCount(kCameraEventAfterSkybox));
    dynamic_array<RenderingCommandBuffer*> listed(kMemTempAlloc);
    m_Camera->GetCommandBuffers(kCameraEventAfterSkybox, listed);
    ASSERT_EQ(3u, listed.size());
    EXPECT_TRUE(listed[0] == a && listed[1] == b && listed[2] == a) << "in the order added";
    EXPECT_EQ(3, a->GetRefCount());

    // The camera's stack knows it has buffers.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.push_back(m_Camera->GetInstanceID());
    dynamic_array<CameraStack> stacks(kMemTempAlloc);
    BuildCameraStacks(ids, stacks);
    ASSERT_EQ(1u, stacks.size());
    EXPECT_TRUE(stacks[0].hasCommandBuffers);

    // Removing a buffer takes every entry of it at that event only.
    m_Camera->RemoveCommandBuffer(kCameraEventAfterSkybox, a);
    EXPECT_EQ(1, a->GetRefCount());
    m_Camera->GetCommandBuffers(kCameraEventAfterSkybox, listed);
    ASSERT_EQ(1u, listed.size());
    EXPECT_TRUE(listed[0] == b);
    m_Camera->RemoveAllCommandBuffers();
    EXPECT_EQ(0, m_Camera->GetCommandBufferCount());
    EXPECT_EQ(1, b->GetRefCount());
    BuildCameraStacks(ids, stacks);
    EXPECT_FALSE(stacks[0].hasCommandBuffers);

    // Bad input is refused with a message.
    LogCapture::Clear();
    EXPECT_FALSE(m_Camera->AddCommandBuffer(kCameraEventCount, a));
    EXPECT_FALSE(m_Camera->AddCommandBuffer(-1, a));
    EXPECT_FALSE(m_Camera->AddCommandBuffer(kCameraEventAfterSkybox, nullptr));
    EXPECT_TRUE(LogCapture::Contains("Invalid camera event 25"));
    EXPECT_TRUE(LogCapture::Contains("A null command buffer cannot be added to a camera."));
    EXPECT_EQ(0, m_Camera->GetCommandBufferCount());
    EXPECT_EQ(0, m_Camera->GetCommandBufferCount(99));
    m_Camera->RemoveCommandBuffers(-3);

    // Without the command-buffer code started nothing can be added.
    SetCameraCommandBufferHooks(nullptr);
    EXPECT_FALSE(m_Camera->AddCommandBuffer(kCameraEventAfterSkybox, a));
    EXPECT_TRUE(LogCapture::Contains("the command buffer module has not started"));
    InstallCameraCommandBufferHooks();
}

TEST_F(CameraEventTest, RenderCallbacksRunBeforeTheForwardEvents)
{
    static std::vector<int> s_Calls;
    s_Calls.clear();
    struct Recorder
    {
        static void Record(Camera&, void* data) { s_Calls.push_back(static_cast<int>(reinterpret_cast<intptr_t>(data))); }
    };
    m_Camera->AddRenderCallback(&Recorder::Record, reinterpret_cast<void*>(intptr_t(2)), kCameraCallbackAfterForwardAlpha);
    m_Camera->AddRenderCallback(&Recorder::Record, reinterpret_cast<void*>(intptr_t(0)), kCameraCallbackBeforeForwardAlpha);
    m_Camera->AddRenderCallback(&Recorder::Record, reinterpret_cast<void*>(intptr_t(1)), kCameraCallbackBeforeForwardOpaque);
    Render(1);
    EXPECT_EQ((std::vector<int>{1, 0, 2}), s_Calls) << "before opaque, before transparent, after transparent";

    m_Camera->RemoveRenderCallback(&Recorder::Record, reinterpret_cast<void*>(intptr_t(0)));
    s_Calls.clear();
    Render(1);
    EXPECT_EQ((std::vector<int>{1, 2}), s_Calls);
}

TEST_F(CameraEventRender, SkyboxEventsRunAroundTheSky)
{
    // The sky is drawn after the opaque objects where nothing else is: a
    // fill before it stays on the floor only.
    Material* sky = Material::CreateMaterial(BuiltinShader("Unlit/Color"), 0);
    sky->SetColor(PropertyNameToID("_Color"), ColorRGBAf(0, 1, 0, 1));
    GetRenderSettingsPtr()->m_SkyboxMaterial.SetInstanceID(sky->GetInstanceID());
    m_Camera->SetClearFlags(kCameraClearSkybox);
    const EventCase cases[] = {
        {kCameraEventBeforeSkybox, true, false},
        {kCameraEventAfterSkybox, true, true},
    };
    Check(1, FillBuffer(2, kRed), cases, sizeof(cases) / sizeof(cases[0]), kRed);
    const std::vector<uint8_t> frame = Render(1);
    EXPECT_TRUE(Near(frame, kBackground, RGB{0, 255, 0})) << "the sky " << Describe(frame, kBackground);
    GetRenderSettingsPtr()->m_SkyboxMaterial.SetInstanceID(0);
}

// A mixed shadow-mask light reads its baked occlusion from the G-buffer's
// fifth target through its channel selector. Buffers after the G-buffer
// pass write that target to show what the light pass reads; one before the
// pass shows what the Standard shader writes there.
TEST_F(CameraEventRender, ShadowMaskLightsReadTheFifthGBufferTarget)
{
    m_Camera->SetRenderingPathSetting(3);
    ASSERT_EQ(3, m_Camera->GetRenderingPath());
    const size_t floor = Floor();
    const std::vector<uint8_t> ambientOnly = Render(3);
    Light* light = MakeSceneLight(kLightDirectional, Vector3f(0, 5, 0), DeferredEuler(90, 0, 0));
    auto bake = [light](bool shadowMask, int channel) {
        LightBakingOutput& b = light->GetWritableLightData().m_BakingOutput;
        b.isBaked = shadowMask;
        b.lightmapBakeMode = {shadowMask ? int32_t(kLightmapBakeMixed) : int32_t(kLightmapBakeRealtime), 2};
        b.occlusionMaskChannel = channel;
    };
    bake(false, -1);
    const std::vector<uint8_t> realtime = Render(3);
    bake(true, 1);
    const std::vector<uint8_t> unmasked = Render(3);
    EXPECT_NEAR(realtime[floor], unmasked[floor], 2) << "an unlightmapped floor has no baked occlusion";
    EXPECT_GT(unmasked[floor], ambientOnly[floor] + 40) << "the light reaches the floor";

    struct Case
    {
        const char* name;
        int event;
        bool shadowMask;
        int channel;
        ColorRGBAf fill;
        bool lit;
    } const cases[] = {
        {"occluded in its channel", kCameraEventAfterGBuffer, true, 1, ColorRGBAf(1, 0, 1, 1), false},
        {"open in its channel", kCameraEventAfterGBuffer, true, 0, ColorRGBAf(1, 0, 1, 1), true},
        {"the Standard pass writes over a fill before it", kCameraEventBeforeGBuffer, true, 1, ColorRGBAf(0, 0, 0, 0), true},
    };
    for (const Case& c : cases)
    {
        bake(c.shadowMask, c.channel);
        RenderingCommandBuffer* fill = FillBuffer(kBuiltinTexGBuffer4, c.fill.r, c.fill.g, c.fill.b);
        ASSERT_TRUE(m_Camera->AddCommandBuffer(c.event, fill));
        const std::vector<uint8_t> frame = Render(3);
        m_Camera->RemoveCommandBuffer(c.event, fill);
        if (c.lit)
            EXPECT_NEAR(unmasked[floor], frame[floor], 2) << c.name;
        else
            EXPECT_NEAR(ambientOnly[floor], frame[floor], 2) << c.name << ": ambient only";
    }

    // With only real-time lights the G-buffer has four targets: a buffer
    // naming the fifth finds none.
    bake(false, -1);
    RenderingCommandBuffer* fill = FillBuffer(kBuiltinTexGBuffer4, 0, 0, 0);
    ASSERT_TRUE(m_Camera->AddCommandBuffer(kCameraEventAfterGBuffer, fill));
    LogCapture::Clear();
    Render(3);
    EXPECT_TRUE(LogCapture::Contains("built-in render texture type 16 not found"));
}

TEST_F(CameraEventRender, ASkyboxCameraLeavesColourToTheSky)
{
    // With a sky to draw the clear keeps the target's colour: a sky that
    // writes nothing (blend zero, one) shows the previous frame's fill where
    // no object is. Without a sky material the background colour is cleared.
    RenderingCommandBuffer* fill = FillBuffer(2, kRed);
    ASSERT_TRUE(m_Camera->AddCommandBuffer(kCameraEventAfterEverything, fill));
    ASSERT_TRUE(Near(Render(1), kBackground, kRed));
    m_Camera->RemoveCommandBuffer(kCameraEventAfterEverything, fill);

    Material* sky = Material::CreateMaterial(BuiltinShader("Hidden/Internal-StencilWrite"), 0);
    GetRenderSettingsPtr()->m_SkyboxMaterial.SetInstanceID(sky->GetInstanceID());
    m_Camera->SetClearFlags(kCameraClearSkybox);
    const std::vector<uint8_t> kept = Render(1);
    EXPECT_TRUE(Near(kept, kBackground, kRed)) << "colour not cleared " << Describe(kept, kBackground);
    EXPECT_FALSE(Near(kept, Floor(), kRed)) << "depth cleared: the floor draws";

    GetRenderSettingsPtr()->m_SkyboxMaterial.SetInstanceID(0);
    const std::vector<uint8_t> cleared = Render(1);
    EXPECT_FALSE(Near(cleared, kBackground, kRed)) << "no sky: the background colour " << Describe(cleared, kBackground);
}

// Buffers at a light's shadow-map events: one that clears the map's depth
// after the casters were drawn removes the shadow from the floor, one before
// them leaves it. Each entry runs only for the shadow passes of its mask.
class LightEventRender : public CameraEventTest
{
protected:
    static int Darkened(const std::vector<uint8_t>& lit, const std::vector<uint8_t>& frame)
    {
        int count = 0;
        for (size_t i = 0; i < lit.size(); i += 4)
            count += int(lit[i]) - int(frame[i]) > 10 ? 1 : 0;
        return count;
    }

    RenderingCommandBuffer* ClearDepthBuffer()
    {
        RenderingCommandBuffer* buffer = NewBuffer("ClearDepth");
        StreamWriter(*buffer).Command(kRenderCommandClearRenderTarget).Put(0.0f).Put(0.0f).Put(0.0f).Put(0.0f).Put(uint32_t(2)).Put(1.0f).Put(int32_t(0));
        return buffer;
    }
};

TEST_F(LightEventRender, ShadowMapEventsRunAroundTheCasters)
{
    MakeBox("Block", Vector3f(0, 1, 0), Vector3f(2, 2, 2), true);
    Light* light = MakeSceneLight(kLightSpot, Vector3f(-1, 6, 0), DeferredEuler(80, 90, 0), 14.0f, 1);
    const std::vector<uint8_t> shadowed = Render(1);
    light->SetShadowType(0);
    const std::vector<uint8_t> lit = Render(1);
    light->SetShadowType(1);
    ASSERT_GT(Darkened(lit, shadowed), 10) << "the block's shadow";

    RenderingCommandBuffer* clear = ClearDepthBuffer();
    struct Case
    {
        int event;
        uint32_t mask;
        bool shadowKept;
    } const cases[] = {
        {kLightEventBeforeShadowMap, 0xFFFFFFFFu, true},
        {kLightEventBeforeShadowMapPass, 0xFFFFFFFFu, true},
        {kLightEventAfterShadowMapPass, 0xFFFFFFFFu, false},
        {kLightEventAfterShadowMap, 0xFFFFFFFFu, false},
        {kLightEventAfterShadowMapPass, 1u, true}, // a cube face's bit: not a spot light's pass
        {kLightEventAfterShadowMap, 1024u, false},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(light->AddCommandBuffer(c.event, clear, c.mask));
        EXPECT_EQ(1, light->GetCommandBufferCount(c.event));
        const std::vector<uint8_t> frame = Render(1);
        if (c.shadowKept)
            EXPECT_GT(Darkened(lit, frame), 10) << "event " << c.event << " mask " << c.mask;
        else
            EXPECT_LT(Darkened(lit, frame), 3) << "event " << c.event << " mask " << c.mask;
        light->RemoveCommandBuffer(c.event, clear);
        EXPECT_EQ(0, light->GetCommandBufferCount(c.event));
        EXPECT_GT(Darkened(lit, Render(1)), 10) << "removed: event " << c.event;
    }
    EXPECT_EQ(0, GetTemporaryRenderTexturePool()->GetHandedOutCount());

    // Bad events and null buffers are refused with an error.
    LogCapture::Clear();
    EXPECT_FALSE(light->AddCommandBuffer(6, clear));
    EXPECT_TRUE(LogCapture::Contains("Invalid light event 6"));
    EXPECT_FALSE(light->AddCommandBuffer(kLightEventAfterShadowMap, nullptr));
    EXPECT_TRUE(LogCapture::Contains("A null command buffer cannot be added to a light."));
}

TEST_F(LightEventRender, ACopiedLightRecordKeepsItsBuffers)
{
    // A render job still holding the light's record makes the light copy it
    // before a change: the light goes on with the same buffers, the held
    // record keeps copies of them, and both free their own at the end.
    Light* light = MakeSceneLight(kLightSpot, Vector3f(-1, 6, 0), DeferredEuler(80, 90, 0), 14.0f, 1);
    RenderingCommandBuffer* clear = ClearDepthBuffer();
    ASSERT_TRUE(light->AddCommandBuffer(kLightEventAfterShadowMap, clear));
    const SharedLightData& held = light->GetLightData();
    held.AddRef();
    light->SetIntensity(2.0f);
    ASSERT_NE(&held, &light->GetLightData()) << "copied before the change";
    EXPECT_EQ(1, light->GetCommandBufferCount(kLightEventAfterShadowMap));
    EXPECT_EQ(clear, light->GetLightData().m_CommandBuffers->GetBuffers(kLightEventAfterShadowMap)[0]);
    ASSERT_EQ(1u, held.m_CommandBuffers->GetBuffers(kLightEventAfterShadowMap).size());
    EXPECT_NE(clear, held.m_CommandBuffers->GetBuffers(kLightEventAfterShadowMap)[0]);
    held.Release();
    light->RemoveAllCommandBuffers();
    EXPECT_EQ(0, light->GetCommandBufferCount(kLightEventAfterShadowMap));
}
