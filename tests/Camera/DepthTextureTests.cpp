// The camera depth and depth-normals textures, drawn by the depth and
// replacement passes and read back through a full-screen quad that shows
// the texture as colour.

#include <initializer_list>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceCaps.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Camera/DepthReplacementPasses.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/Camera/ShadowMapRendering.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Shaders/MaterialTextures.h"
#include "tests/Support/TestObjects.h"
#include "tests/Camera/QuadSceneSupport.h"

namespace
{
const char kShowTextureSource[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "uniform highp mat4 velmo_ObjectToWorld;\n"
    "uniform highp mat4 velmo_MatrixVP;\n"
    "in highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform highp sampler2D SHOWN;\n"
    "layout(location = 0) out mediump vec4 fragColor;\n"
    "void main() { highp vec4 t = texture(SHOWN, gl_FragCoord.xy / vec2(64.0, 48.0));\n"
    "  fragColor = SHOW_DEPTH ? vec4(t.rrr, 1.0) : vec4(t.rgb, 1.0); }\n"
    "#endif\n";

struct PassDesc
{
    const char* lightMode; // null: none
    std::string source;
};
struct SubShaderDesc
{
    std::vector<std::pair<const char*, const char*>> tags;
    std::vector<PassDesc> passes;
};

// Overlay shaders (no colour property) ignore and keep the depth buffer.
Shader* MakeShader(const char* name, const std::vector<SubShaderDesc>& subShaders, bool colorProperty = true)
{
    SerializedShader parsed;
    parsed.m_Name = name;
    if (colorProperty)
    {
        SerializedProperty& color = parsed.m_PropInfo.m_Props.emplace_back();
        color.m_Name = "_Color";
        color.m_Type = kShaderPropertyTypeColor;
        for (float& v : color.m_DefValue)
            v = 1.0f;
    }
    for (const SubShaderDesc& s : subShaders)
    {
        SerializedSubShader& sub = parsed.m_SubShaders.emplace_back();
        for (const auto& tag : s.tags)
            sub.m_Tags.tags[RegisterShaderTag(tag.first)] = RegisterShaderTag(tag.second);
        for (const PassDesc& p : s.passes)
        {
            SerializedPass& pass = sub.m_Passes.emplace_back();
            pass.m_Type = kShaderPassNormal;
            if (p.lightMode)
                pass.m_State.m_Tags.tags[RegisterShaderTag("LIGHTMODE")] = RegisterShaderTag(p.lightMode);
            pass.m_State.zTest = SerializedShaderFloatValue(colorProperty ? 4.0f : 8.0f);
            pass.m_State.zWrite = SerializedShaderFloatValue(colorProperty ? 1.0f : 0.0f);
            pass.m_State.culling = SerializedShaderFloatValue(0.0f);
            for (int stage : {kProgramStageVertex, kProgramStageFragment})
            {
                pass.m_ProgramMask |= 1u << stage;
                SerializedSubProgram& program = pass.m_Programs[stage].m_SubPrograms.emplace_back();
                program.m_GpuProgramType = 4;
                program.m_ProgramData.assign(reinterpret_cast<const UInt8*>(p.source.data()),
                                             reinterpret_cast<const UInt8*>(p.source.data()) + p.source.size());
            }
        }
    }
    Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), TypeOf<Shader>(), 0, kMemBaseObject, kCreateObjectDefault));
    *shader->GetParsedForm() = parsed;
    shader->Parse();
    shader->AfterParse();
    return shader;
}

// A solid colour from constant rgb.
std::string ConstantColorSource(const char* rgb)
{
    std::string s = kColorSource;
    const std::string from = "fragColor = _Color;";
    s.replace(s.find(from), from.size(), std::string("fragColor = vec4(") + rgb + ", 1.0);");
    return s;
}

std::string ShowSource(const char* texture, bool depth)
{
    std::string s = kShowTextureSource;
    for (const auto& r : {std::make_pair(std::string("SHOWN"), std::string(texture)),
                          std::make_pair(std::string("SHOW_DEPTH"), std::string(depth ? "true" : "false"))})
    {
        for (size_t at = s.find(r.first); at != std::string::npos; at = s.find(r.first, at + r.second.size()))
            s.replace(at, r.first.size(), r.second);
    }
    return s;
}

// The fixture's device keeps its creation caps; the deferred paths are
// decided afterwards, as the player's device set-up does. Restored at the
// end of the scope.
struct DeferredCapsScope
{
    GraphicsCaps saved = *GetGraphicsCaps();
    DeferredCapsScope() { UpdateCapsAfterDeviceCreation(*GetGraphicsCaps()); }
    ~DeferredCapsScope() { *GetGraphicsCaps() = saved; }
};

class DepthTextureTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        if (m_Device == nullptr)
            return;
        CreateTemporaryRenderTexturePool();
        CreateGlobalPassContext();
        m_Settings = MakeGameManager<GraphicsSettings>(kGraphicsSettings);
        // An orthographic camera: depth is linear in distance, 0 at the
        // camera and 1 at 30.
        m_Camera->SetOrthographic(true);
        m_Camera->SetOrthographicSize(5);
        m_Camera->SetNearClipPlane(0);
        m_Camera->SetFarClipPlane(30);
        m_Camera->SetRenderingPathSetting(1);
        m_Caster = MakeShader("Test/Caster", {{{{"RenderType", "Opaque"}},
                                               {{nullptr, kColorSource}, {"SHADOWCASTER", ConstantColorSource("0.0, 0.0, 0.0")}}}});
        m_NoCaster = MakeShader("Test/NoCaster", {{{}, {{nullptr, kColorSource}}}});
        m_Other = MakeShader("Test/Other", {{{{"RenderType", "Unknown"}},
                                             {{nullptr, kColorSource}, {"SHADOWCASTER", ConstantColorSource("0.0, 0.0, 0.0")}}}});
    }
    void TearDown() override
    {
        if (m_Device)
        {
            DestroyGlobalPassContext();
            DestroyTemporaryRenderTexturePool();
        }
        RenderLoopTest::TearDown();
    }

    // A full-screen quad drawn last that shows a camera texture.
    TestRenderer* ShowTexture(const char* texture, bool depth)
    {
        Shader* show = MakeShader("Test/Show", {{{}, {{nullptr, ShowSource(texture, depth)}}}}, false);
        return MakeQuad("Show", Vector3f(0, 0, 29), 40, kRed, show, 4000);
    }

    // A perspective camera: the deferred paths need one.
    void UsePerspective()
    {
        m_Camera->SetOrthographic(false);
        m_Camera->SetNearClipPlane(0.3f);
    }

    // Two like quads of one material with the fades 0.25 (left) and 0.75
    // (right); answers them.
    std::pair<TestRenderer*, TestRenderer*> MakeFadingPair(Shader* shader)
    {
        TestRenderer* left = MakeQuad("Left", Vector3f(-3, 1, 10), 4, kRed, shader);
        TestRenderer* right = MakeQuad("Right", Vector3f(3, 1, 10), 4, kRed, shader);
        right->SetMaterialAt(left->GetMaterial(0), 0);
        s_Quad.lodFades[left] = 0.25f;
        s_Quad.lodFades[right] = 0.75f;
        return {left, right};
    }

    // Each quad of the pair shows its own fade in red.
    void ExpectFadesShown(const char* what = "")
    {
        const int y = kHeight / 2 + 5;
        EXPECT_NEAR(64, At(kWidth / 2 - 20, y).r, 2) << what;
        EXPECT_NEAR(191, At(kWidth / 2 + 20, y).r, 2) << what;
    }

    GraphicsSettings* m_Settings = nullptr;
    Shader* m_Caster = nullptr;
    Shader* m_NoCaster = nullptr;
    Shader* m_Other = nullptr;
};

int DepthByte(float distance)
{
    return static_cast<int>(distance / 30.0f * 255.0f + 0.5f);
}
}

TEST_F(DepthTextureTest, TheDepthTextureHoldsOpaqueCastersOnly)
{
    m_Camera->SetDepthTextureMode(1);
    MakeQuad("Near", Vector3f(-3, 1, 10), 4, kRed, m_Caster);
    MakeQuad("Far", Vector3f(3, 1, 20), 4, kGreen, m_Caster);
    // Not in the depth texture: a transparent material, and a shader
    // without a shadow-caster pass.
    MakeQuad("Transparent", Vector3f(0, 1, 5), 1.5f, kBlue, m_Caster, 3000);
    MakeQuad("NoCaster", Vector3f(0, -3, 8), 2, kBlue, m_NoCaster);
    ShowTexture("_CameraDepthTexture", true);
    GetDepthPassStats() = DepthPassStats();
    RenderFrame();
    const int y = kHeight / 2 + 5;
    const int near = DepthByte(10), far = DepthByte(20);
    ExpectPixel(kWidth / 2 - 20, y, near, near, near);
    ExpectPixel(kWidth / 2 + 20, y, far, far, far);
    // Cleared to 1 where nothing cast.
    ExpectPixel(kWidth / 2, y, 255, 255, 255);
    ExpectPixel(kWidth / 2, 4, 255, 255, 255);
    EXPECT_EQ(2, GetDepthPassStats().depthEntries);
    // An orthographic camera never turns soft particles on.
    ASSERT_NE(nullptr, GetGlobalPassContextPtr());
    EXPECT_FALSE(GetGlobalPassContextPtr()->keywords.IsEnabled(kKeywordSoftParticlesOn));
}

// Like casters share a run; each one's own LOD fade must still reach its
// caster pass.
TEST_F(DepthTextureTest, EachCasterOfARunDrawsWithItsOwnLODFade)
{
    m_Camera->SetDepthTextureMode(1);
    const std::string depthIsFade = LODFadeSource("fragColor = vec4(0.0); gl_FragDepth = velmo_LODFade.x;");
    Shader* caster = MakeShader("Test/FadeCaster", {{{}, {{nullptr, kColorSource}, {"SHADOWCASTER", depthIsFade}}}});
    MakeFadingPair(caster);
    ShowTexture("_CameraDepthTexture", true);
    RenderFrame();
    ExpectFadesShown();
}

TEST_F(DepthTextureTest, ThePoolGivesTheTextureBackAfterTheRender)
{
    m_Camera->SetDepthTextureMode(1);
    MakeQuad("Near", Vector3f(0, 0, 10), 4, kRed, m_Caster);
    RenderFrame();
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    EXPECT_EQ(0, pool->GetHandedOutCount());
    EXPECT_EQ(nullptr, m_Camera->GetDepthTexture());
    const int made = pool->GetCreationCount();
    RenderFrame();
    EXPECT_EQ(made, pool->GetCreationCount());
    // Without the mode bit nothing is taken.
    m_Camera->SetDepthTextureMode(0);
    GetDepthPassStats() = DepthPassStats();
    RenderFrame();
    EXPECT_EQ(0, GetDepthPassStats().chunks);
}

// A camera rendered from inside another's render (its state saved and
// restored) leaves the outer camera's depth texture in the globals.
TEST_F(DepthTextureTest, ANestedRenderGivesTheOuterDepthTextureBack)
{
    m_Camera->SetDepthTextureMode(1);
    MakeQuad("Near", Vector3f(0, 0, 10), 4, kRed, m_Caster);
    RenderTexture* outer = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    outer->Reset();
    outer->SetWidth(8);
    outer->SetHeight(8);
    outer->AwakeAfterLoad(kDefaultAwakeFromLoad);
    ShaderPassContext& global = *GetGlobalPassContextPtr();
    const int32_t name = PropertyNameToID("_CameraDepthTexture");
    TextureSamplingInfo info;
    GetTextureSamplingInfo(*outer, info);
    global.properties.SetTexture(TexturePropertyName(name), &info);
    GetDepthPassStats() = DepthPassStats();
    m_Device->BeginFrame();
    m_Camera->Render(0);
    m_Device->EndFrame();
    EXPECT_EQ(1, GetDepthPassStats().depthEntries) << "the inner camera made its own depth texture";
    const int offset = global.properties.FindTextureOffset(name);
    ASSERT_GE(offset, 0);
    EXPECT_EQ(info.textureID, global.properties.GetTextureValueAt(offset).textureID);
    DestroyObjectImmediate(outer);
}

TEST_F(DepthTextureTest, DepthNormalsDrawOnlyObjectsWhoseRenderTypeMatches)
{
    Shader* replacement = MakeShader("Test/DepthNormals", {{{{"RenderType", "Opaque"}}, {{nullptr, ConstantColorSource("1.0, 0.0, 0.0")}}},
                                                          {{{"RenderType", "Transparent"}}, {{nullptr, ConstantColorSource("0.0, 1.0, 0.0")}}}});
    m_Settings->m_DepthNormals.m_Shader.instanceID = replacement->GetInstanceID();
    m_Camera->SetDepthTextureMode(2);
    MakeQuad("Opaque", Vector3f(-3, 0, 10), 3, kBlue, m_Caster);
    MakeQuad("Untagged", Vector3f(0, 0, 10), 2, kBlue, m_NoCaster);
    MakeQuad("NoMatch", Vector3f(3, 0, 10), 3, kBlue, m_Other);
    ShowTexture("_CameraDepthNormalsTexture", false);
    GetDepthPassStats() = DepthPassStats();
    RenderFrame();
    EXPECT_EQ(1, GetDepthPassStats().replacementEntries);
    ExpectPixel(kWidth / 2 - 20, kHeight / 2, 255, 0, 0);
    // Left at the clear colour (0.5, 0.5, 1).
    ExpectPixel(kWidth / 2, kHeight / 2, 128, 128, 255);
    ExpectPixel(kWidth / 2 + 20, kHeight / 2, 128, 128, 255);

    // Without the shader set, no depth-normals texture is made.
    m_Settings->m_DepthNormals.m_Shader.instanceID = 0;
    GetDepthPassStats() = DepthPassStats();
    RenderFrame();
    EXPECT_EQ(0, GetDepthPassStats().replacementEntries);
}

TEST_F(DepthTextureTest, AReplacementWithoutTagDrawsEveryObjectWithItsFirstSubShader)
{
    Shader* replacement = MakeShader("Test/Replace", {{{}, {{nullptr, ConstantColorSource("0.0, 1.0, 0.0")}}},
                                                     {{}, {{nullptr, ConstantColorSource("1.0, 0.0, 0.0")}}}});
    MakeQuad("A", Vector3f(-3, 0, 10), 3, kBlue, m_Caster);
    MakeQuad("B", Vector3f(3, 0, 10), 3, kBlue, m_NoCaster);
    // The passes run inside the camera's render, after its loop.
    struct Hook : Camera::PerformRenderFunction
    {
        Shader* shader;
        void Render(Camera& camera, int path, CullingResults& results) override
        {
            Camera::DefaultPerformRenderFunction::Instance().Render(camera, path, results);
            RenderReplacementPassForNodes(results, shader, "", *GetGlobalPassContextPtr());
        }
    } hook;
    hook.shader = replacement;
    m_Device->BeginFrame();
    m_Camera->RenderWithStrategy(0, hook);
    m_Pixels.assign(kWidth * kHeight * 4, 0);
    ASSERT_TRUE(m_Device->ReadPixels(0, 0, kWidth, kHeight, m_Pixels.data()));
    m_Device->EndFrame();
    ExpectPixel(kWidth / 2 - 20, kHeight / 2, 0, 255, 0);
    ExpectPixel(kWidth / 2 + 20, kHeight / 2, 0, 255, 0);
}

// A camera's replacement shader draws each object with the subshader whose
// "RenderType" matches the object's; objects it has none for are not drawn.
TEST_F(DepthTextureTest, ACameraReplacementShaderDrawsEachObjectByItsTag)
{
    Shader* replacement = MakeShader("Test/Replace", {{{{"RenderType", "Opaque"}}, {{nullptr, ConstantColorSource("1.0, 0.0, 0.0")}}},
                                                     {{{"RenderType", "Unknown"}}, {{nullptr, ConstantColorSource("0.0, 1.0, 0.0")}}}});
    MakeQuad("Opaque", Vector3f(-3, 0, 10), 3, kBlue, m_Caster);
    MakeQuad("Untagged", Vector3f(0, 0, 10), 2, kBlue, m_NoCaster);
    MakeQuad("Other", Vector3f(3, 0, 10), 3, kBlue, m_Other);
    const struct
    {
        const char* tag;
        int left[3], centre[3], right[3];
    } cases[] = {{"RenderType", {255, 0, 0}, {0, 0, 128}, {0, 255, 0}}, {"", {255, 0, 0}, {255, 0, 0}, {255, 0, 0}}};
    for (const auto& c : cases)
    {
        m_Camera->SetReplacementShader(replacement->GetInstanceID(), c.tag);
        RenderFrame();
        SCOPED_TRACE(c.tag);
        ExpectPixel(kWidth / 2 - 20, kHeight / 2, c.left[0], c.left[1], c.left[2]);
        ExpectPixel(kWidth / 2, kHeight / 2, c.centre[0], c.centre[1], c.centre[2]);
        ExpectPixel(kWidth / 2 + 20, kHeight / 2, c.right[0], c.right[1], c.right[2]);
    }
    m_Camera->SetReplacementShader(0, "");
    RenderFrame();
    ExpectPixel(kWidth / 2, kHeight / 2, 0, 0, 255);
}

TEST_F(DepthTextureTest, DeferredPathsProvideTheirOwnDepthAndNormals)
{
    const DeferredCapsScope caps;
    if (!GetGraphicsCaps()->supportsDeferredShading)
        GTEST_SKIP() << "the device has no deferred shading";
    UsePerspective();
    m_Camera->SetRenderingPathSetting(3);
    m_Camera->SetDepthTextureMode(3);
    Shader* replacement = MakeShader("Test/DepthNormals", {{{{"RenderType", "Opaque"}}, {{nullptr, ConstantColorSource("1.0, 0.0, 0.0")}}}});
    m_Settings->m_DepthNormals.m_Shader.instanceID = replacement->GetInstanceID();
    MakeQuad("Opaque", Vector3f(0, 0, 10), 3, kBlue, m_Caster);
    GetDepthPassStats() = DepthPassStats();
    RenderFrame();
    // The OpenGL ES deferred path resolves its own depth.
    EXPECT_EQ(0, GetDepthPassStats().depthEntries);
    EXPECT_EQ(0, GetDepthPassStats().replacementEntries);
}

TEST(DepthPassSortKey, OrdersBySubShaderBatchDepthMaterialAndMesh)
{
    RenderNode node = {};
    node.kindValue = 0x12345;
    node.staticBatchFirstSubMesh = 0x1FF;
    const uint64_t key = MakeDepthPassSortKey(node, 0x3FE, -2.0f, 3);
    EXPECT_EQ(0x2345u, key & 0xFFFFu);
    EXPECT_EQ(0xFFu, (key >> 16) & 0xFFu);
    EXPECT_EQ(0xFFu, (key >> 24) & 0xFFu);
    EXPECT_EQ(0x3FFFu, (key >> 42) & 0x3FFFu);
    EXPECT_EQ(3u, key >> 56);
    // Statically batched: the mesh id takes the batch bits.
    node.staticBatchSubMeshCount = 2;
    EXPECT_EQ(0x2345u & 0x3FFFu, (MakeDepthPassSortKey(node, 0, -2.0f, 0) >> 42) & 0x3FFFu);
    // Within a group, nearer (less negative) depth sorts first.
    node.staticBatchSubMeshCount = 0;
    EXPECT_LT(MakeDepthPassSortKey(node, 0, -2.0f, 0) & ~0xFFFFFFFFull, MakeDepthPassSortKey(node, 0, -20.0f, 0) & ~0xFFFFFFFFull);
}

// The deferred G-buffer pass and the light pre-pass's base and final passes
// keep like objects in one run too; each one's own LOD fade must still reach
// its pass. A pass shows the fade as red, read from the camera texture the
// pass draws into or from the target.
TEST_F(DepthTextureTest, EachObjectOfADeferredRunDrawsWithItsOwnLODFade)
{
    const DeferredCapsScope caps;
    if (!GetGraphicsCaps()->supportsDeferredShading)
        GTEST_SKIP() << "the device has no deferred shading";
    UsePerspective();
    // Lighting shaders that draw no light: the texture or target holds what
    // the objects' passes wrote.
    const std::string black = ConstantColorSource("0.0, 0.0, 0.0");
    const int lights = MakeShader("Test/NoLights", {{{}, {{nullptr, black}, {nullptr, black}}}}, false)->GetInstanceID();
    m_Settings->m_Deferred.m_Shader.instanceID = lights;
    m_Settings->m_LegacyDeferred.m_Shader.instanceID = lights;
    const std::string fade = LODFadeAsRedSource();
    struct Case
    {
        const char* name;
        int path;
        std::vector<PassDesc> passes;
        const char* shown; // null: the target
    } const cases[] = {
        {"G-buffer", 3, {{"DEFERRED", fade}}, "_CameraGBufferTexture0"},
        {"pre-pass base", 2, {{"PREPASSBASE", fade}, {"PREPASSFINAL", black}}, "_CameraNormalsTexture"},
        {"pre-pass final", 2, {{"PREPASSBASE", black}, {"PREPASSFINAL", fade}}, nullptr},
    };
    for (const Case& c : cases)
    {
        m_Camera->SetRenderingPathSetting(c.path);
        ASSERT_EQ(c.path, m_Camera->GetRenderingPath()) << c.name;
        const auto [left, right] = MakeFadingPair(MakeShader("Test/Fade", {{{}, c.passes}}));
        TestRenderer* show = c.shown ? ShowTexture(c.shown, false) : nullptr;
        RenderFrame();
        ExpectFadesShown(c.name);
        for (TestRenderer* r : {left, right, show})
            if (r != nullptr)
                r->SetEnabled(false);
    }
}

// Shadow casters of one material share a run; each one's own LOD fade must
// still reach its caster pass. The casters draw the camera's view, their
// fade as red.
TEST_F(DepthTextureTest, EachShadowCasterOfARunDrawsWithItsOwnLODFade)
{
    Shader* caster = MakeShader("Test/FadeCaster", {{{}, {{nullptr, kColorSource}, {"SHADOWCASTER", LODFadeAsRedSource()}}}});
    MakeFadingPair(caster);
    CullingResults results;
    m_Camera->Cull(results);
    RenderNodeQueue queue(kMemTempAlloc);
    ASSERT_TRUE(RenderNodeQueue::ExtractCullingResults(results, 0, queue));
    ASSERT_EQ(2, queue.GetNodeCount());
    ShadowCasterPart parts[2];
    ShadowCasterEntry entries[2];
    for (int i = 0; i < 2; ++i)
    {
        parts[i] = ShadowCasterPart{0, 0, caster, queue.GetNode(i).materials[0].sharedMaterial};
        entries[i] = ShadowCasterEntry{nullptr, i, 1, i, i + 1};
    }
    ShadowCullData cull;
    cull.cullingWorldToClip = m_Camera->GetWorldToClipMatrix();

    m_Device->BeginFrame();
    const float black[4] = {0, 0, 0, 1};
    m_Device->DisableScissor();
    m_Device->Clear(kGfxClearAll, black, 1.0f, 0);
    m_Device->SetProjectionMatrix(m_Camera->GetProjectionMatrix());
    m_Device->SetViewMatrix(m_Camera->GetWorldToViewMatrix());
    RenderShadowCasters(0, cull, *GetGlobalPassContextPtr(), entries, 2, parts, queue, false, nullptr);
    m_Pixels.assign(kWidth * kHeight * 4, 0);
    ASSERT_TRUE(m_Device->ReadPixels(0, 0, kWidth, kHeight, m_Pixels.data()));
    m_Device->EndFrame();
    queue.Cleanup();
    ExpectFadesShown();
}
