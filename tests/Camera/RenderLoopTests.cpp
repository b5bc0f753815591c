// Renderers drawn through the camera on the headless device: a test kind
// whose nodes draw a unit quad with their material, through the queue, the
// loop driver, the forward loop and the batch renderer.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Runtime/Camera/CameraEvents.h"
#include "Runtime/Jobs/JobSystem.h"
#include "tests/Camera/QuadSceneSupport.h"

namespace
{
const char kLitSource[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "uniform highp mat4 velmo_ObjectToWorld;\n"
    "uniform highp mat4 velmo_MatrixVP;\n"
    "in highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform mediump vec4 _LightColor0;\n"
    "layout(location = 0) out mediump vec4 fragColor;\n"
    "void main() { fragColor = vec4(_LightColor0.rgb, 1.0); }\n"
    "#endif\n";

// One pass per light mode, each running the source; an additive pass adds
// to what is drawn.
Shader* MakeLightModeShader(const char* name, const char* source, std::initializer_list<const char*> modes)
{
    SerializedShader parsed;
    parsed.m_Name = name;
    SerializedSubShader& sub = parsed.m_SubShaders.emplace_back();
    for (const char* mode : modes)
    {
        SerializedPass& pass = sub.m_Passes.emplace_back();
        pass.m_Type = kShaderPassNormal;
        pass.m_State.m_Tags.tags[RegisterShaderTag("LIGHTMODE")] = RegisterShaderTag(mode);
        const bool add = std::string(mode) == "FORWARDADD";
        pass.m_State.zTest = SerializedShaderFloatValue(4.0f);
        pass.m_State.zWrite = SerializedShaderFloatValue(add ? 0.0f : 1.0f);
        pass.m_State.culling = SerializedShaderFloatValue(0.0f);
        if (add)
        {
            pass.m_State.rtBlend[0].srcBlend = SerializedShaderFloatValue(1.0f);
            pass.m_State.rtBlend[0].destBlend = SerializedShaderFloatValue(1.0f);
        }
        for (int stage : {kProgramStageVertex, kProgramStageFragment})
        {
            pass.m_ProgramMask |= 1u << stage;
            SerializedSubProgram& program = pass.m_Programs[stage].m_SubPrograms.emplace_back();
            program.m_GpuProgramType = 4;
            program.m_ProgramData.assign(reinterpret_cast<const UInt8*>(source),
                                         reinterpret_cast<const UInt8*>(source) + std::strlen(source));
        }
    }
    Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), TypeOf<Shader>(), 0, kMemBaseObject, kCreateObjectDefault));
    *shader->GetParsedForm() = parsed;
    shader->Parse();
    shader->AfterParse();
    return shader;
}

// A base pass showing the main light's colour and an additive pass adding
// each further light's colour.
Shader* MakeLightColorShader()
{
    return MakeLightModeShader("Test/LightColor", kLitSource, {"FORWARDBASE", "FORWARDADD"});
}
}

TEST_F(RenderLoopTest, AQuadDrawsInItsMaterialColourOverTheClear)
{
    MakeQuad("Quad", Vector3f(0, 0, 10), 4, kRed);
    RenderFrame();
    ExpectPixel(kWidth / 2, kHeight / 2, 255, 0, 0);
    ExpectPixel(1, 1, 0, 0, 128);
    EXPECT_EQ(1, s_Quad.drawCalls);

}

TEST_F(RenderLoopTest, WhatCullingRemovesIsNotDrawn)
{
    struct Case
    {
        const char* name;
        Vector3f center;
        int layer;
        uint32_t mask;
        float layerDistance;
        int castMode;
    } cases[] = {
        {"Visible", Vector3f(0, 0, 10), 0, ~0u, 0, 1},     {"Behind", Vector3f(0, 0, -10), 0, ~0u, 0, 1},
        {"Aside", Vector3f(100, 0, 10), 0, ~0u, 0, 1},     {"MaskedLayer", Vector3f(0, 0, 10), 8, ~(1u << 8), 0, 1},
        {"MaskZero", Vector3f(0, 0, 10), 0, 0u, 0, 1},     {"BeyondLayerDistance", Vector3f(0, 0, 10), 9, ~0u, 5, 1},
        {"ShadowsOnly", Vector3f(0, 0, 10), 0, ~0u, 0, 3},
    };
    for (const Case& c : cases)
    {
        TestRenderer* quad = MakeQuad(c.name, c.center, 4, kRed, nullptr, -1, c.layer);
        quad->SetCastShadows(c.castMode);
        m_Camera->SetCullingMask(c.mask);
        float distances[32] = {};
        distances[9] = c.layerDistance;
        m_Camera->SetLayerCullDistances(distances);
        CameraJournal().clear();
        RenderFrame();
        const bool drawn = std::string(c.name) == "Visible";
        ExpectPixel(kWidth / 2, kHeight / 2, drawn ? 255 : 0, 0, drawn ? 0 : 128);
        // Culling still runs and sends its message when nothing is drawn.
        EXPECT_NE(std::find(CameraJournal().begin(), CameraJournal().end(), "OnPreCull:Camera"), CameraJournal().end()) << c.name;
        quad->SetEnabled(false);
    }
}

TEST_F(RenderLoopTest, HigherSortingLayerAndOrderDrawOnTop)
{
    // Same place and depth: the later draw wins the equal-depth test.
    TestRenderer* a = MakeQuad("A", Vector3f(0, 0, 10), 4, kRed);
    TestRenderer* b = MakeQuad("B", Vector3f(0, 0, 10), 4, kGreen);
    a->SetSortingOrder(1);
    RenderFrame();
    ExpectPixel(kWidth / 2, kHeight / 2, 255, 0, 0);
    b->SetSortingOrder(2);
    RenderFrame();
    ExpectPixel(kWidth / 2, kHeight / 2, 0, 255, 0);
}

TEST_F(RenderLoopTest, Queue2500IsOpaqueAnd2501TransparentDrawnBackToFront)
{
    // Transparent draws after opaque whatever their positions; the
    // transparent shader ignores depth, so its order shows.
    MakeQuad("Opaque2500", Vector3f(0, 0, 5), 4, kRed, m_Transparent, 2500);
    MakeQuad("Transparent2501", Vector3f(0, 0, 20), 12, kGreen, m_Transparent, 2501);
    RenderFrame();
    ExpectPixel(kWidth / 2, kHeight / 2, 0, 255, 0);

    // Back to front among transparent objects: the near one ends on top.
    MakeQuad("Near", Vector3f(0, 0, 8), 2, kBlue, m_Transparent);
    MakeQuad("Far", Vector3f(0, 0, 30), 30, kRed, m_Transparent);
    RenderFrame();
    ExpectPixel(kWidth / 2, kHeight / 2, 0, 0, 255);
}

TEST_F(RenderLoopTest, LikeObjectsShareAPassAndARun)
{
    std::vector<TestRenderer*> quads;
    for (int i = 0; i < 4; ++i)
        quads.push_back(MakeQuad(("Q" + std::to_string(i)).c_str(), Vector3f(-3.0f + 2.0f * i, 0, 10), 1, kRed));
    GetForwardRenderStats() = ForwardRenderStats();
    RenderFrame();
    // Four materials: four passes and four single draws.
    EXPECT_EQ(4, GetForwardRenderStats().setPasses);
    EXPECT_EQ(4, s_Quad.drawCalls);
    EXPECT_EQ(0, s_Quad.multiDrawCalls);

    // One shared material: one pass and one run of four.
    for (TestRenderer* quad : quads)
        quad->SetMaterialAt(quads[0]->GetMaterial(0), 0);
    GetForwardRenderStats() = ForwardRenderStats();
    s_Quad.drawCalls = 0;
    RenderFrame();
    EXPECT_EQ(1, GetForwardRenderStats().setPasses);
    EXPECT_EQ(1, s_Quad.multiDrawCalls);
    EXPECT_EQ(4, s_Quad.drawCalls);
    ExpectPixel(kWidth / 2 + 4, kHeight / 2, 255, 0, 0);
}

// Two like objects in one run, each with its own LOD cross-fade: the fade
// is no part of the compared state, so the second one's value must end the
// run drawn with the first's.
TEST_F(RenderLoopTest, EachObjectOfARunDrawsWithItsOwnLODFade)
{
    Shader* shader = MakeLightModeShader("Test/LODFade", LODFadeAsRedSource().c_str(), {"ALWAYS"});
    TestRenderer* left = MakeQuad("Left", Vector3f(-1.5f, 0, 10), 2, kRed, shader);
    TestRenderer* right = MakeQuad("Right", Vector3f(1.5f, 0, 10), 2, kRed, shader);
    right->SetMaterialAt(left->GetMaterial(0), 0);
    s_Quad.lodFades[left] = 0.25f;
    s_Quad.lodFades[right] = 0.75f;
    RenderFrame();
    EXPECT_NEAR(64, At(kWidth / 2 - 8, kHeight / 2).r, 2);
    EXPECT_NEAR(191, At(kWidth / 2 + 8, kHeight / 2).r, 2);
}

TEST_F(RenderLoopTest, ScriptMessagesArriveInRenderOrder)
{
    MakeQuad("Quad", Vector3f(0, 0, 10), 4, kRed, nullptr, -1, 0, true);
    // A behaviour linked for "OnRenderObject" (the camera stands in for a
    // script behaviour).
    BehaviourListNode node(m_Camera);
    GetCameraRegistry().AddRenderObjectBehaviour(node);
    CameraRegistry::SetRenderObjectCall([](Behaviour& b) { CameraJournal().push_back("OnRenderObject:" + std::string(b.GetName())); });
    CameraJournal().clear();
    RenderFrame();
    CameraRegistry::SetRenderObjectCall(nullptr);
    EXPECT_EQ((std::vector<std::string>{"OnPreCull:Camera", "OnBecameVisible:Quad", "OnWillRenderObject:Quad", "OnPreRender:Camera",
                                        "OnPostRender:Camera", "OnRenderObject:Camera"}),
              CameraJournal());
    ExpectPixel(kWidth / 2, kHeight / 2, 255, 0, 0);
}

// A render with a replacement shader skips the flare step whole: no flare
// events and no "OnRenderObject"; without one the scripts hear it again.
TEST_F(RenderLoopTest, AReplacementShaderRenderCallsNoOnRenderObject)
{
    MakeQuad("Quad", Vector3f(0, 0, 10), 4, kRed);
    Shader* replacement = MakeLightColorShader();
    BehaviourListNode node(m_Camera);
    GetCameraRegistry().AddRenderObjectBehaviour(node);
    CameraRegistry::SetRenderObjectCall([](Behaviour& b) { CameraJournal().push_back("OnRenderObject:" + std::string(b.GetName())); });
    const auto heardRenderObject = [] {
        return std::count(CameraJournal().begin(), CameraJournal().end(), "OnRenderObject:Camera");
    };
    m_Camera->SetReplacementShader(replacement->GetInstanceID(), "");
    CameraJournal().clear();
    RenderFrame();
    EXPECT_EQ(0, heardRenderObject());
    m_Camera->SetReplacementShader(0, "");
    CameraJournal().clear();
    RenderFrame();
    CameraRegistry::SetRenderObjectCall(nullptr);
    EXPECT_EQ(1, heardRenderObject());
}

TEST_F(RenderLoopTest, ATextureCameraRendersFirstIntoItsTexture)
{
    RenderTexture* texture =
        static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->SetWidth(16);
    texture->SetHeight(16);
    texture->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(texture->Create());
    // A greater depth than the screen camera, yet it renders first.
    Camera* offscreen = MakeColoredCamera("Offscreen", 0, 1, 0);
    offscreen->SetDepth(5);
    offscreen->SetTargetBuffersFromTexture(texture->GetInstanceID());
    MakeQuad("Quad", Vector3f(0, 0, 10), 4, kRed);
    CameraJournal().clear();
    RenderFrame();
    std::vector<std::string> preCulls;
    for (const std::string& entry : CameraJournal())
        if (entry.rfind("OnPreCull:", 0) == 0)
            preCulls.push_back(entry);
    EXPECT_EQ((std::vector<std::string>{"OnPreCull:Offscreen", "OnPreCull:Camera"}), preCulls);
    // The screen shows the screen camera; the texture holds its own clear
    // and the quad.
    ExpectPixel(1, 1, 0, 0, 128);
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    std::vector<uint8_t> pixels(16 * 16 * 4, 0);
    ASSERT_TRUE(m_Device->ReadPixels(0, 0, 16, 16, pixels.data()));
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(0, pixels[0]);
    EXPECT_EQ(255, pixels[1]);
    const uint8_t* centre = &pixels[(8 * 16 + 8) * 4];
    EXPECT_EQ(255, centre[0]);
    EXPECT_EQ(0, centre[1]);

    // The camera's surfaces go with it; the texture itself stays.
    DestroyGameObjectHierarchy(*offscreen->GetGameObjectPtr());
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_TRUE(texture->Create());
}

TEST_F(RenderLoopTest, LitObjectsTakeTheMainLightAndOneAdditivePassPerLight)
{
    Shader* lit = MakeLightColorShader();
    m_Camera->SetRenderingPathSetting(1);
    MakeQuad("Lit", Vector3f(0, 0, 10), 8, kRed, lit);
    // No light: the base pass shows black.
    RenderFrame();
    ExpectPixel(kWidth / 2, kHeight / 2, 0, 0, 0);

    GameObject* sun = CreateGameObjectWithComponents("Sun", {"Transform", "Light"});
    Light* directional = sun->QueryComponent<Light>();
    directional->SetType(kLightDirectional);
    directional->SetColor(ColorRGBAf(1, 0, 0, 1));
    directional->SetIntensity(1.0f);
    directional->UpdateTransformData();
    RenderFrame();
    ExpectPixel(kWidth / 2, kHeight / 2, 255, 0, 0);

    // A point light in front of the quad adds its colour in its own pass.
    GameObject* lamp = CreateGameObjectWithComponents("Lamp", {"Transform", "Light"});
    lamp->QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, 9));
    Light* point = lamp->QueryComponent<Light>();
    point->SetType(kLightPoint);
    point->SetColor(ColorRGBAf(0, 1, 0, 1));
    point->SetIntensity(1.0f);
    point->SetRange(5.0f);
    point->SetRenderMode(1);
    point->UpdateTransformData();
    RenderFrame();
    const Pixel p = At(kWidth / 2, kHeight / 2);
    EXPECT_NEAR(255, p.r, 1);
    EXPECT_GT(p.g, 128);
    EXPECT_NEAR(0, p.b, 1);
}

namespace
{
// Unsets the screen-loop skip however the test ends.
struct ScreenLoopSkip
{
    ScreenLoopSkip() { SetScreenRenderLoopsSkipped(true); }
    ~ScreenLoopSkip() { SetScreenRenderLoopsSkipped(false); }
};
} // namespace

// A headless frame nobody keeps still culls and sends every message; only
// the screen camera's drawing goes, with the render nodes it would draw,
// and only while nothing can read it: a texture camera and a camera with a
// render callback still draw, a camera with a depth texture still makes its
// nodes, and the next kept frame shows what a play drawing every frame
// shows.
TEST_F(RenderLoopTest, AnUnkeptFrameSkipsOnlyTheScreenDrawingNobodyReads)
{
    RenderTexture* texture =
        static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->SetWidth(16);
    texture->SetHeight(16);
    texture->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(texture->Create());
    Camera* offscreen = MakeColoredCamera("Offscreen", 0, 1, 0);
    offscreen->SetTargetBuffersFromTexture(texture->GetInstanceID());
    MakeQuad("Quad", Vector3f(0, 0, 10), 4, kRed, nullptr, -1, 0, true);
    // (The first frame also tells the quad it became visible.)
    RenderFrame();
    CameraJournal().clear();
    s_Quad.drawCalls = 0;
    RenderFrame();
    const std::vector<std::string> drawnJournal = CameraJournal();
    const std::vector<uint8_t> drawnPixels = m_Pixels;
    ASSERT_EQ(2, s_Quad.drawCalls);
    {
        ScreenLoopSkip skip;
        CameraJournal().clear();
        s_Quad.drawCalls = 0;
        s_Quad.nodes = 0;
        RenderFrame();
        EXPECT_EQ(drawnJournal, CameraJournal());
        EXPECT_EQ(1, s_Quad.drawCalls) << "only the texture camera draws";
        EXPECT_EQ(1, s_Quad.nodes) << "only the texture camera makes render nodes";
        // Not even the screen camera's clear: the frame's own black stays.
        ExpectPixel(kWidth / 2, kHeight / 2, 0, 0, 0);
        ASSERT_TRUE(RenderTexture::SetActive(texture));
        std::vector<uint8_t> pixels(16 * 16 * 4, 0);
        ASSERT_TRUE(m_Device->ReadPixels(0, 0, 16, 16, pixels.data()));
        RenderTexture::SetActive(nullptr);
        EXPECT_EQ(255, pixels[(8 * 16 + 8) * 4]) << "the texture holds the quad";

        int callbacks = 0;
        CameraRenderCallback count = [](Camera&, void* calls) { ++*static_cast<int*>(calls); };
        m_Camera->AddRenderCallback(count, &callbacks, kCameraCallbackBeforeForwardOpaque);
        s_Quad.drawCalls = 0;
        s_Quad.nodes = 0;
        RenderFrame();
        m_Camera->RemoveRenderCallback(count, &callbacks);
        EXPECT_EQ(1, callbacks);
        EXPECT_EQ(2, s_Quad.drawCalls) << "a camera with a render callback keeps its loop";
        EXPECT_EQ(2, s_Quad.nodes);

        m_Camera->SetDepthTextureMode(1);
        s_Quad.nodes = 0;
        RenderFrame();
        m_Camera->SetDepthTextureMode(0);
        EXPECT_EQ(2, s_Quad.nodes) << "the screen camera's depth texture is drawn from its nodes";
    }
    RenderFrame();
    EXPECT_TRUE(drawnPixels == m_Pixels) << "the kept frame after unkept ones differs from one drawn every frame";
}

namespace
{
// Light command-buffer lists of the test's own: each light's lists are one
// counter of the frames whose temporaries were released.
struct FrameReleaseCounter
{
    int released = 0;
};

EventCommandBufferLists* CreateCounter(int)
{
    return reinterpret_cast<EventCommandBufferLists*>(new FrameReleaseCounter);
}
EventCommandBufferLists* CopyCounter(EventCommandBufferLists& source)
{
    return reinterpret_cast<EventCommandBufferLists*>(new FrameReleaseCounter(reinterpret_cast<FrameReleaseCounter&>(source)));
}
void DestroyCounter(EventCommandBufferLists* lists)
{
    delete reinterpret_cast<FrameReleaseCounter*>(lists);
}
void CountRelease(EventCommandBufferLists& lists)
{
    ++reinterpret_cast<FrameReleaseCounter&>(lists).released;
}

const LightCommandBufferHooks kCountingHooks = {
    &CreateCounter, &CopyCounter, &DestroyCounter, [](EventCommandBufferLists&, int, RenderingCommandBuffer*, uint32_t) {},
    [](EventCommandBufferLists&, int, RenderingCommandBuffer*) {}, [](EventCommandBufferLists&, int) {},
    [](EventCommandBufferLists&) {}, [](const EventCommandBufferLists&, int) { return 1; }, &CountRelease};

// Keeps every worker busy until opened, so the frame's jobs wait for the
// main thread to run them.
struct WorkerGate
{
    std::atomic<int> held{0};
    std::atomic<bool> open{false};
    std::vector<JobFence> fences;

    static void Hold(void* data)
    {
        WorkerGate& gate = *static_cast<WorkerGate*>(data);
        gate.held.fetch_add(1);
        gate.held.notify_all();
        gate.open.wait(false);
    }
    void Close()
    {
        fences.resize(static_cast<size_t>(GetJobWorkerCount()));
        for (JobFence& fence : fences)
            ScheduleJob(fence, &Hold, this);
        for (int held = 0; (held = this->held.load()) < static_cast<int>(fences.size());)
            this->held.wait(held);
    }
    void Open()
    {
        open.store(true);
        open.notify_all();
        for (JobFence& fence : fences)
            SyncJobFence(fence);
    }
};

class RenderLoopJobsTest : public RenderLoopTest
{
protected:
    bool WantsJobSystem() const override { return true; }
    void TearDown() override
    {
        SetLightCommandBufferHooks(nullptr);
        RenderLoopTest::TearDown();
    }
};
} // namespace

// An unkept frame's screen camera runs no loop that waits for its light
// jobs: its visible point light's buffers still have their frame released,
// once the light jobs have finished, whoever runs them.
TEST_F(RenderLoopJobsTest, AnUnkeptFrameReleasesTheFrameOfEveryVisibleLightsBuffers)
{
    SetLightCommandBufferHooks(&kCountingHooks);
    MakeQuad("Lit", Vector3f(0, 0, 10), 8, kRed);
    GameObject* lamp = CreateGameObjectWithComponents("Lamp", {"Transform", "Light"});
    lamp->QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, 9));
    Light* point = lamp->QueryComponent<Light>();
    point->SetType(kLightPoint);
    point->SetRange(5.0f);
    point->UpdateTransformData();
    // The counting lists never look at their buffers.
    int buffer = 0;
    ASSERT_TRUE(point->AddCommandBuffer(0, reinterpret_cast<RenderingCommandBuffer*>(&buffer), ~0u));
    auto released = [point] { return reinterpret_cast<const FrameReleaseCounter*>(point->GetLightData().m_CommandBuffers)->released; };
    RenderFrame();
    ASSERT_EQ(1, released()) << "a drawn frame releases the light's frame";

    ScreenLoopSkip skip;
    WorkerGate gate;
    gate.Close();
    RenderFrame();
    gate.Open();
    EXPECT_EQ(2, released());
}
