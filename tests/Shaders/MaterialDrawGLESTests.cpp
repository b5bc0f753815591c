// Materials drawn through the OpenGL ES device: the values a program reads
// come from the material, then the pass context, then the built-in values,
// then the default; a sheet set on the device after the pass wins for the
// next draw; a texture's scale and offset choose the texels drawn.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <GLES3/gl3.h>

#include "Runtime/GfxDevice/DrawStateRecord.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ApplyShaderPass.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderDrawStates.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "tests/Camera/BuiltinShaderSupport.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"
#include "tests/Shaders/MaterialTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
int ID(const char* name) { return PropertyNameToID(name); }

// Red from the material's colour, green from a value the shader does not
// declare, blue from the built-in time.
const char kSource[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "void main() { gl_Position = _glesVertex; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform vec4 _Color;\n"
    "uniform vec4 _Tint;\n"
    "uniform vec4 _Time;\n"
    "out vec4 color;\n"
    "void main() { color = vec4(_Color.r, _Tint.g, _Time.y, 1.0); }\n"
    "#endif\n";

class MaterialDrawTest : public MaterialTest
{
protected:
    void SetUp() override
    {
        if (AcquireTestGLContext() == nullptr)
            GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
        RegisterGlslGpuProgramConstructor(&CreateGlslGpuProgramGLES);
        InstallGpuProgramFactory();
        device = MakeQuietDeviceGLES(kGLContextLevelES30);
        MaterialTest::SetUp();
        InstallShaderPropertyLookups();

        color = device->CreateRenderColorSurface(device->CreateTextureID(), 4, 4, 1, 1, 2, 8, 0);
        depth = device->CreateRenderDepthSurface(TextureID(), 4, 4, 1, 1, 2, 2, 0);
        RenderTargetSetup setup;
        InitRenderTargetSetup(setup, color, depth);
        device->SetRenderTargets(setup);
        device->SetViewport(RectInt(0, 0, 4, 4));

        const float vertices[] = {-1, -1, 0, 1, 1, -1, 0, 1, 1, 1, 0, 1, -1, 1, 0, 1};
        const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        GfxBufferDesc vertexDesc;
        vertexDesc.size = sizeof(vertices);
        vertexDesc.stride = 16;
        vertexDesc.target = kGfxBufferTargetVertex;
        vertexBuffer = device->CreateBuffer(vertexDesc, vertices);
        GfxBufferDesc indexDesc;
        indexDesc.size = sizeof(indices);
        indexDesc.stride = 2;
        indexDesc.target = kGfxBufferTargetIndex;
        indexBuffer = device->CreateBuffer(indexDesc, indices);
        VertexChannelsLayout layout = {};
        layout.channels[0] = ChannelInfo{0, 0, 0, 4};
        declaration = device->GetVertexDeclaration(layout);
    }
    void TearDown() override
    {
        if (device == nullptr)
            return;
        device->DeleteBuffer(vertexBuffer);
        device->DeleteBuffer(indexBuffer);
        device->DestroyRenderSurface(color);
        device->DestroyRenderSurface(depth);
        MaterialTest::TearDown();
        VELMO_DELETE(device, kMemGfxDevice);
    }
    GfxDevice& Device() override { return *device; }

    // Draws the full-target quad and answers the centre pixel.
    std::vector<int> Draw(uint32_t channelMask)
    {
        VertexStreamSource stream = {vertexBuffer, 16};
        DrawBuffersRange range;
        range.indexCount = 6;
        range.vertexCount = 4;
        device->DrawBuffers(indexBuffer, kIndexFormat16, &stream, 1, &range, 1, declaration, channelMask);
        std::vector<uint8_t> pixels(4 * 4 * 4, 0x55);
        EXPECT_TRUE(device->ReadPixels(0, 0, 4, 4, pixels.data()));
        const uint8_t* p = &pixels[(2 * 4 + 2) * 4];
        return {p[0], p[1], p[2]};
    }

    GfxDeviceGLES* device = nullptr;
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    VertexDeclaration* declaration = nullptr;
};
} // namespace

TEST_F(MaterialDrawTest, ValuesComeFromMaterialContextBuiltinsAndDeviceSheetInTurn)
{
    Shader* shader = MakeTestShader("Test/Drawn", nullptr, kSource);
    ASSERT_NE(nullptr, shader->GetShaderLabShader());
    Material* material = Material::CreateMaterial(shader, 0);
    material->SetColor(ID("_Color"), ColorRGBAf(1, 0, 0, 1));
    SetShaderTimeValues(1.0f); // _Time.y = 1

    ShaderPassContext context;
    const float tint[4] = {0, 1, 0, 0};
    context.properties.SetVector(ID("_Tint"), tint, 0);
    const int32_t mask = material->SetPass(0, context, 0);
    ASSERT_NE(-1, mask);
    EXPECT_EQ((std::vector<int>{255, 255, 255}), Draw(static_cast<uint32_t>(mask)));

    // A sheet set on the device after the pass wins over the material.
    ShaderPropertySheet later;
    const float black[4] = {0, 0, 0, 1};
    later.SetVector(ID("_Color"), black, 0);
    device->SetShaderPropertiesCopied(later);
    EXPECT_EQ((std::vector<int>{0, 255, 255}), Draw(static_cast<uint32_t>(mask)));

    // Neither the material nor the context has _Tint: the default (0).
    ShaderPassContext empty;
    material->SetPass(0, empty, 0);
    EXPECT_EQ((std::vector<int>{255, 0, 255}), Draw(static_cast<uint32_t>(mask)));

    // The material's own value is taken over the context's.
    material->SetColor(ID("_Color"), ColorRGBAf(0, 0, 0, 1));
    const float white[4] = {1, 1, 1, 1};
    context.properties.SetVector(ID("_Color"), white, 0);
    material->SetPass(0, context, 0);
    EXPECT_EQ((std::vector<int>{0, 255, 255}), Draw(static_cast<uint32_t>(mask)));
}

namespace
{
// A shader of `subShaders` subshaders, each with one pass of the text above
// (light mode 0) or of another.
Shader* MakeMultiSubShader(const char* name, int subShaders, const char* source = kSource)
{
    SerializedShader parsed;
    parsed.m_Name = name;
    for (int s = 0; s < subShaders; ++s)
    {
        SerializedSubShader& sub = parsed.m_SubShaders.emplace_back();
        SerializedPass& pass = sub.m_Passes.emplace_back();
        pass.m_Type = kShaderPassNormal;
        for (int stage : {kProgramStageVertex, kProgramStageFragment})
        {
            pass.m_ProgramMask |= 1u << stage;
            SerializedSubProgram& program = pass.m_Programs[stage].m_SubPrograms.emplace_back();
            program.m_GpuProgramType = 4;
            program.m_ProgramData.assign(reinterpret_cast<const UInt8*>(source), reinterpret_cast<const UInt8*>(source) + std::strlen(source));
        }
    }
    Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), TypeOf<Shader>(), 0, kMemBaseObject, kCreateObjectDefault));
    *shader->GetParsedForm() = parsed;
    shader->Parse();
    shader->AfterParse();
    return shader;
}
} // namespace

TEST_F(MaterialDrawTest, VariantCollectionWarmUpDrawsEveryMatchingPassOnce)
{
    Shader* two = MakeMultiSubShader("Test/TwoSubShaders", 2);
    ASSERT_NE(nullptr, two->GetShaderLabShader());
    ASSERT_EQ(2u, two->GetShaderLabShader()->m_SubShaders.size());
    Shader* one = MakeMultiSubShader("Test/OneSubShader", 1);
    ShaderVariantCollection* collection = static_cast<ShaderVariantCollection*>(
        Object::Produce(TypeOf<ShaderVariantCollection>(), TypeOf<ShaderVariantCollection>(), 0, kMemBaseObject, kCreateObjectDefault));
    auto variant = [](int passType) {
        ShaderVariantInfo info;
        info.passType = passType;
        return info;
    };
    // Pass type 0 matches both subshaders of the first shader and the one of
    // the second; 4 matches nothing; 15 is out of range.
    collection->GetShadersForLoading()[PPtr<Shader>(two)].variants.items = {variant(0), variant(4), variant(15)};
    collection->GetShadersForLoading()[PPtr<Shader>(one)].variants.items = {variant(0)};

    // Inside a frame on the test's target: the headless context has no
    // default framebuffer for a frame the warm-up would begin itself.
    device->BeginFrame();
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, depth);
    device->SetRenderTargets(setup);
    const Matrix4x4f projection = device->GetProjectionMatrix();
    const int before = device->GetFrameStats().drawCalls;
    collection->WarmUp();
    EXPECT_EQ(3, device->GetFrameStats().drawCalls - before);
    EXPECT_TRUE(collection->IsWarmedUp());
    EXPECT_TRUE(device->IsInsideFrame()) << "a frame it did not begin stays open";
    device->EndFrame();
    EXPECT_EQ(0, std::memcmp(projection.m_Data, device->GetProjectionMatrix().m_Data, sizeof(projection.m_Data)))
        << "the device matrices are restored";
    EXPECT_EQ(GL_NO_ERROR, glGetError());

    const int again = device->GetFrameStats().drawCalls;
    collection->WarmUp();
    EXPECT_EQ(again, device->GetFrameStats().drawCalls) << "a second warm-up does nothing";
    DestroyObject(collection);
}

TEST_F(MaterialDrawTest, UnlitTextureScaleAndOffsetPickTheTexels)
{
    // The built-in unlit texture program, from its file, with a 4x1 texture
    // of four colours sampled without filtering.
    Shader* shader = MakeBuiltinShader("Unlit/Texture", "textured.glsl", {"NO_VERTEX_COLOR"},
                                       {{"_MainTex", kShaderPropertyTypeTexture, 2}});
    ASSERT_NE(nullptr, shader->GetShaderLabShader());
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    ASSERT_TRUE(texture->InitTexture(4, 1, kTexFormatRGBA32, 0, 1, -1, 0));
    const ColorRGBA32 texels[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255), ColorRGBA32(0, 0, 255, 255),
                                   ColorRGBA32(255, 255, 255, 255)};
    texture->SetPixels32(0, texels, 4);
    texture->SetFilterMode(kTexFilterNearest);
    texture->SetWrapMode(kTexWrapClamp);
    texture->Apply(false, false);
    Material* material = Material::CreateMaterial(shader, 0);
    material->SetTexture(ID("_MainTex"), texture);

    // Positions and texture coordinates of the full-target quad.
    const float vertices[] = {-1, -1, 0, 0, 0, 1, -1, 0, 1, 0, 1, 1, 0, 1, 1, -1, 1, 0, 0, 1};
    GfxBufferDesc desc;
    desc.size = sizeof(vertices);
    desc.stride = 20;
    desc.target = kGfxBufferTargetVertex;
    GfxBuffer* buffer = device->CreateBuffer(desc, vertices);
    VertexChannelsLayout layout = {};
    layout.channels[0] = ChannelInfo{0, 0, 0, 3};
    layout.channels[3] = ChannelInfo{0, 12, 0, 2};
    VertexDeclaration* withUV = device->GetVertexDeclaration(layout);
    const Matrix4x4f identity(Matrix4x4f::kIdentity);
    device->SetWorldMatrix(identity);
    device->SetProjectionMatrix(identity);
    device->SetViewMatrix(identity);

    // Each case: scale, offset, and the texel index the four pixel columns show.
    struct Case { float scale[2], offset[2]; int columns[4]; };
    const Case cases[] = {
        {{1, 1}, {0, 0}, {0, 1, 2, 3}},
        {{0.25f, 1}, {0.5f, 0}, {2, 2, 2, 2}},  // a quarter of the texture from its middle
        {{-1, 1}, {1, 0}, {3, 2, 1, 0}},        // mirrored
        {{0.5f, 1}, {0.5f, 0}, {2, 2, 3, 3}},
    };
    for (const Case& c : cases)
    {
        material->SetTextureScaleAndOffset(ID("_MainTex"), c.scale, c.offset);
        ShaderPassContext context;
        const int32_t mask = material->SetPass(0, context, 0);
        ASSERT_NE(-1, mask);
        VertexStreamSource stream = {buffer, 20};
        DrawBuffersRange range;
        range.indexCount = 6;
        range.vertexCount = 4;
        device->DrawBuffers(indexBuffer, kIndexFormat16, &stream, 1, &range, 1, withUV, static_cast<uint32_t>(mask));
        std::vector<uint8_t> pixels(4 * 4 * 4, 0x55);
        ASSERT_TRUE(device->ReadPixels(0, 0, 4, 4, pixels.data()));
        for (int x = 0; x < 4; ++x)
        {
            const uint8_t* p = &pixels[(2 * 4 + x) * 4];
            const ColorRGBA32& want = texels[c.columns[x]];
            EXPECT_EQ((std::vector<int>{want.r, want.g, want.b}), (std::vector<int>{p[0], p[1], p[2]}))
                << "scale " << c.scale[0] << " offset " << c.offset[0] << " column " << x;
        }
    }
    EXPECT_EQ(GL_NO_ERROR, glGetError());
    device->DeleteBuffer(buffer);
}

namespace
{
// The material's colour times its texture, alpha included.
const char kTintedTextureSource[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "void main() { gl_Position = _glesVertex; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "uniform vec4 _Color;\n"
    "uniform sampler2D _MainTex;\n"
    "out vec4 color;\n"
    "void main() { color = _Color * texture(_MainTex, vec2(0.5)); }\n"
    "#endif\n";

// The same through a cube sampler, looking along +x.
const char kTintedCubeSource[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "void main() { gl_Position = _glesVertex; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "uniform vec4 _Color;\n"
    "uniform samplerCube _MainTex;\n"
    "out vec4 color;\n"
    "void main() { color = _Color * texture(_MainTex, vec3(1.0, 0.0, 0.0)); }\n"
    "#endif\n";

// dimension 2 samples a flat texture, 4 a cubemap.
Shader* MakeTintedTextureShader(const char* defaultTexture, int dimension = 2)
{
    const char* source = dimension == 4 ? kTintedCubeSource : kTintedTextureSource;
    const size_t length = std::strlen(source);
    SerializedShader parsed;
    parsed.m_Name = "Test/TintedTexture";
    SerializedProperty& color = parsed.m_PropInfo.m_Props.emplace_back();
    color.m_Name = "_Color";
    color.m_Type = kShaderPropertyTypeColor;
    SerializedProperty& texture = parsed.m_PropInfo.m_Props.emplace_back();
    texture.m_Name = "_MainTex";
    texture.m_Type = kShaderPropertyTypeTexture;
    texture.m_DefTexture.m_DefaultName = defaultTexture;
    texture.m_DefTexture.m_TexDim = dimension;
    SerializedPass& pass = parsed.m_SubShaders.emplace_back().m_Passes.emplace_back();
    pass.m_Type = kShaderPassNormal;
    for (int stage : {kProgramStageVertex, kProgramStageFragment})
    {
        pass.m_ProgramMask |= 1u << stage;
        SerializedSubProgram& program = pass.m_Programs[stage].m_SubPrograms.emplace_back();
        program.m_GpuProgramType = 4;
        program.m_ProgramData.assign(reinterpret_cast<const UInt8*>(source), reinterpret_cast<const UInt8*>(source) + length);
    }
    Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), TypeOf<Shader>(), 0, kMemBaseObject, kCreateObjectDefault));
    *shader->GetParsedForm() = parsed;
    shader->Parse();
    shader->AfterParse();
    return shader;
}

int32_t DefaultSlotTexture(int dimension, bool special) { return GetDefaultTextureSlotForDimension(dimension, special).textureID; }
} // namespace

TEST_F(MaterialDrawTest, UntexturedMaterialSamplesItsShadersDeclaredDefaultTexture)
{
    InitializeBuiltinParamNames();
    // The built-in textures live on this test's device: gone before it is.
    struct BuiltinTexturesScope
    {
        BuiltinTexturesScope()
        {
            InitializeBuiltinTextures();
            SetDefaultTextureIDProvider(&DefaultSlotTexture);
        }
        ~BuiltinTexturesScope()
        {
            SetDefaultTextureIDProvider(nullptr);
            ClearBuiltinTextures();
        }
    } builtins;
    // Each case: the shader's default for _MainTex and the pixel (RGBA) of a
    // material coloured (1, 1, 1, 1) that lists no texture; a name that is no
    // built-in texture falls to the dimension's default (128 grey).
    struct Case { const char* defaultTexture; int rgba[4]; };
    const Case cases[] = {
        {"white", {255, 255, 255, 255}},
        {"black", {0, 0, 0, 0}},
        {"bump", {127, 127, 255, 255}},
        {"gray", {127, 127, 127, 127}},
        {"noSuchTexture", {128, 128, 128, 128}},
    };
    for (const Case& c : cases)
    {
        Shader* shader = MakeTintedTextureShader(c.defaultTexture);
        ASSERT_NE(nullptr, shader->GetShaderLabShader());
        Material* material = Material::CreateMaterial(shader, 0);
        material->SetColor(ID("_Color"), ColorRGBAf(1, 1, 1, 1));
        ShaderPassContext context;
        const int32_t mask = material->SetPass(0, context, 0);
        ASSERT_NE(-1, mask);
        VertexStreamSource stream = {vertexBuffer, 16};
        DrawBuffersRange range;
        range.indexCount = 6;
        range.vertexCount = 4;
        device->DrawBuffers(indexBuffer, kIndexFormat16, &stream, 1, &range, 1, declaration, static_cast<uint32_t>(mask));
        std::vector<uint8_t> pixels(4 * 4 * 4, 0x55);
        ASSERT_TRUE(device->ReadPixels(0, 0, 4, 4, pixels.data()));
        const uint8_t* p = &pixels[(2 * 4 + 2) * 4];
        EXPECT_EQ((std::vector<int>(c.rgba, c.rgba + 4)), (std::vector<int>{p[0], p[1], p[2], p[3]})) << c.defaultTexture;
    }
    EXPECT_EQ(GL_NO_ERROR, glGetError());
}

TEST_F(MaterialDrawTest, ATextureOfAnotherDimensionThanItsSamplerIsRefusedWithAnError)
{
    InitializeBuiltinParamNames();
    struct BuiltinTexturesScope
    {
        BuiltinTexturesScope()
        {
            InitializeBuiltinTextures();
            SetDefaultTextureIDProvider(&DefaultSlotTexture);
        }
        ~BuiltinTexturesScope()
        {
            SetDefaultTextureIDProvider(nullptr);
            ClearBuiltinTextures();
        }
    } builtins;
    const ColorRGBA32 red(255, 0, 0, 255);
    Texture2D* flat = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    flat->Reset();
    ASSERT_TRUE(flat->InitTexture(1, 1, kTexFormatRGBA32, 0, 1, -1, 0));
    flat->SetPixels32(0, &red, 1);
    flat->Apply(false, false);
    Cubemap* cube = static_cast<Cubemap*>(
        Object::Produce(TypeOf<Cubemap>(), TypeOf<Cubemap>(), 0, kMemBaseObject, kCreateObjectDefault));
    cube->Reset();
    ASSERT_TRUE(cube->InitTexture(1, 1, kTexFormatRGBA32, 0, 6, 1, 0));
    cube->UnshareTextureData();
    for (int face = 0; face < 6; ++face)
        std::memcpy(GetSharedTextureLevel(*cube->GetTextureData(), face, 0), &red, 4);
    cube->UpdateImageDataKeepMips();

    // Each case: the sampler's dimension and declared default, the texture
    // given, the error logged and the centre pixel. A refused texture binds
    // the declared default when that fits the sampler, else the dimension's.
    struct Case { int sampler; const char* defaultTexture; Texture* texture; const char* error; int rgba[4]; };
    const Case cases[] = {
        {2, "", flat, nullptr, {255, 0, 0, 255}},
        {4, "", cube, nullptr, {255, 0, 0, 255}},
        {2, "", cube, "Error assigning cubemap texture to 2D texture property '_MainTex': Dimensions must match",
         {128, 128, 128, 128}},
        {2, "white", cube, "Error assigning cubemap texture to 2D texture property '_MainTex': Dimensions must match",
         {255, 255, 255, 255}},
        {4, "white", flat, "Error assigning 2D texture to cubemap texture property '_MainTex': Dimensions must match",
         {128, 128, 128, 128}},
    };
    for (const Case& c : cases)
    {
        Shader* shader = MakeTintedTextureShader(c.defaultTexture, c.sampler);
        ASSERT_NE(nullptr, shader->GetShaderLabShader());
        Material* material = Material::CreateMaterial(shader, 0);
        material->SetColor(ID("_Color"), ColorRGBAf(1, 1, 1, 1));
        LogCapture::Clear();
        material->SetTexture(ID("_MainTex"), c.texture);
        ShaderPassContext context;
        const int32_t mask = material->SetPass(0, context, 0);
        ASSERT_NE(-1, mask);
        VertexStreamSource stream = {vertexBuffer, 16};
        DrawBuffersRange range;
        range.indexCount = 6;
        range.vertexCount = 4;
        device->DrawBuffers(indexBuffer, kIndexFormat16, &stream, 1, &range, 1, declaration, static_cast<uint32_t>(mask));
        std::vector<uint8_t> pixels(4 * 4 * 4, 0x55);
        ASSERT_TRUE(device->ReadPixels(0, 0, 4, 4, pixels.data()));
        const uint8_t* p = &pixels[(2 * 4 + 2) * 4];
        EXPECT_EQ((std::vector<int>(c.rgba, c.rgba + 4)), (std::vector<int>{p[0], p[1], p[2], p[3]}))
            << c.sampler << " " << c.defaultTexture;
        EXPECT_EQ(c.error ? std::vector<std::string>{c.error} : std::vector<std::string>(), LogCapture::Messages())
            << c.sampler << " " << c.defaultTexture;
    }
    EXPECT_EQ(GL_NO_ERROR, glGetError());
}

namespace
{
const char kSampledSource[] =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "void main() { gl_Position = _glesVertex; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform sampler2D _MainTex;\n"
    "out vec4 color;\n"
    "void main() { color = texture(_MainTex, vec2(0.5)); }\n"
    "#endif\n";

std::vector<std::string>* s_Observed = nullptr;
void ObserveDrawState(const GfxDrawStateRecord& record) { s_Observed->push_back(record.ToString()); }
} // namespace

// The game's warm-up list read back: each state recorded for a listed
// variant is drawn once more, and the device, as the recording sees it,
// draws it with just that state (target formats, blend, depth, layout and
// textures); a line that is not an entry is skipped with an error, and an
// unlisted variant's states are not drawn.
TEST_F(MaterialDrawTest, VariantCollectionWarmUpDrawsEachRecordedDrawStateOnce)
{
    // An R8 target without depth, an RGBA8 texture with mips, sampled
    // bilinear and repeated; an RGBA8 target with depth and stencil,
    // blending, the position in a second stream at 12, an R8 texture of one
    // level and sides not powers of two, sampled bilinear and clamped.
    const std::string first = "v 0:0.0.0.3 c 5 d 0 b 15.1.0.1.0.0.0.0 z 0.8 t 0.2.8.1.0.0.0.1.1.1";
    const std::string second = "v 0:1.12.0.4 c 8 d 2 b 15.5.10.5.10.0.0.0 z 0.4 t 0.2.5.1.1.1.1.1.0.0";
    const std::string list = "# pass type, shader, keywords, state\n"
                             "0\tTest/Recorded\t\t" + first + "\n"
                             "0\tTest/Recorded\t\t" + second + "\n"
                             "0\tTest/Recorded\t\tv 0:0.0.0.3 c 8\n"
                             "4\tTest/Recorded\t\t" + first + "\n";
    ShaderDrawStates states;
    LogCapture::Begin();
    LogCapture::KeepOffConsole();
    EXPECT_EQ(3, states.ReadText(list, "states.txt"));
    LogCapture::End();
    ASSERT_EQ(1u, LogCapture::Entries().size());
    EXPECT_NE(std::string::npos, LogCapture::Entries()[0].message.find("states.txt:4: not a draw-state entry"));

    Shader* shader = MakeMultiSubShader("Test/Recorded", 1, kSampledSource);
    ShaderVariantCollection* collection = static_cast<ShaderVariantCollection*>(
        Object::Produce(TypeOf<ShaderVariantCollection>(), TypeOf<ShaderVariantCollection>(), 0, kMemBaseObject, kCreateObjectDefault));
    collection->GetShadersForLoading()[PPtr<Shader>(shader)].variants.items = {ShaderVariantInfo()};

    device->BeginFrame();
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, depth);
    device->SetRenderTargets(setup);
    const int before = device->GetFrameStats().drawCalls;
    std::vector<std::string> observed;
    s_Observed = &observed;
    SetGfxDrawStateObserver(&ObserveDrawState);
    collection->WarmUp(&states);
    SetGfxDrawStateObserver(nullptr);
    s_Observed = nullptr;
    EXPECT_EQ(3, device->GetFrameStats().drawCalls - before) << "the variant once as before, then once per recorded state";
    ASSERT_EQ(3u, observed.size());
    EXPECT_EQ(first, observed[1]);
    EXPECT_EQ(second, observed[2]);
    EXPECT_EQ(color, device->GetActiveRenderColorSurface(0)) << "the warm-up's target is bound again";
    EXPECT_EQ(depth, device->GetActiveRenderDepthSurface());
    device->EndFrame();
    EXPECT_EQ(GL_NO_ERROR, glGetError());
    DestroyObject(collection);
}

namespace
{
// The samples a pixel of the target each draw goes to.
GfxDevice* s_SampledDevice = nullptr;
std::vector<int>* s_DrawSamples = nullptr;
void ObserveDrawSamples(const GfxDrawStateRecord&)
{
    const RenderSurfaceBase* target = s_SampledDevice->GetActiveRenderColorSurface(0);
    s_DrawSamples->push_back(target != nullptr ? target->samples : 0);
}
} // namespace

// The window's surfaces at start-up need not have the samples the rooms
// draw with: a warm-up begun on a 4-sample target whose list recorded the
// window's states at one sample draws the variant and those states at one
// sample, on a target of its own, and binds the one it began on again; a
// list that recorded 4 samples draws on the window's own; with both as
// common the variant is drawn at one and each state at its own. A sample
// count is written only above one.
TEST_F(MaterialDrawTest, VariantCollectionWarmUpDrawsAtTheWindowsRecordedSampleCount)
{
    const std::string window = "v 0:0.0.0.3 c 0 d 2 b 15.5.10.5.10.0.0.0 z 0.4 t 0.2.8.1.0.0.0.1.0.1";
    GfxDrawStateRecord parsed;
    ASSERT_TRUE(parsed.Parse(window + " s 4"));
    EXPECT_EQ(4, parsed.samples);
    EXPECT_EQ(window + " s 4", parsed.ToString());
    ASSERT_TRUE(parsed.Parse(window));
    EXPECT_EQ(1, parsed.samples);
    EXPECT_EQ(window, parsed.ToString());
    for (const char* bad : {" s 1", " s", " s x", " s 4 5", " q 4"})
        EXPECT_FALSE(parsed.Parse(window + bad)) << bad;

    RenderSurfaceBase* multiColor = device->CreateRenderColorSurface(TextureID(), 4, 4, 4, 1, 2, 8, 0);
    RenderSurfaceBase* multiDepth = device->CreateRenderDepthSurface(TextureID(), 4, 4, 4, 1, 2, 2, 0);
    ASSERT_EQ(4, multiColor->samples);
    Shader* shader = MakeMultiSubShader("Test/Window", 1, kSampledSource);
    // Each case: the window states' sample suffixes, the samples of each
    // draw (the variant's own, then its states in the list's order).
    struct Case { std::vector<std::string> samples; std::vector<int> drawn; };
    const Case cases[] = {{{""}, {1, 1}}, {{" s 4"}, {4, 4}}, {{"", " s 4"}, {1, 1, 4}}};
    for (const Case& c : cases)
    {
        ShaderDrawStates states;
        std::string list;
        for (const std::string& samples : c.samples)
            list += "0\tTest/Window\t\t" + window + samples + "\n";
        EXPECT_EQ(int(c.samples.size()), states.ReadText(list, "states.txt"));
        ShaderVariantCollection* collection = static_cast<ShaderVariantCollection*>(Object::Produce(
            TypeOf<ShaderVariantCollection>(), TypeOf<ShaderVariantCollection>(), 0, kMemBaseObject, kCreateObjectDefault));
        collection->GetShadersForLoading()[PPtr<Shader>(shader)].variants.items = {ShaderVariantInfo()};
        device->BeginFrame();
        RenderTargetSetup setup;
        InitRenderTargetSetup(setup, multiColor, multiDepth);
        device->SetRenderTargets(setup);
        std::vector<int> drawn;
        s_SampledDevice = device;
        s_DrawSamples = &drawn;
        SetGfxDrawStateObserver(&ObserveDrawSamples);
        collection->WarmUp(&states);
        SetGfxDrawStateObserver(nullptr);
        s_DrawSamples = nullptr;
        EXPECT_EQ(c.drawn, drawn) << "recorded" << c.samples.back() << " of " << c.samples.size();
        EXPECT_EQ(multiColor, device->GetActiveRenderColorSurface(0));
        EXPECT_EQ(multiDepth, device->GetActiveRenderDepthSurface());
        device->EndFrame();
        EXPECT_EQ(GL_NO_ERROR, glGetError());
        DestroyObject(collection);
    }
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, color, depth);
    device->SetRenderTargets(setup);
    device->DestroyRenderSurface(multiColor);
    device->DestroyRenderSurface(multiDepth);
}
