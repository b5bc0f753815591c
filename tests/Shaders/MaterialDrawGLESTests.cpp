// Materials drawn through the OpenGL ES device: the values a program reads
// come from the material, then the pass context, then the built-in values,
// then the default; a sheet set on the device after the pass wins for the
// next draw.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/FramebufferCacheGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Shaders/ApplyShaderPass.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/GfxDeviceGLES/GLESTestSupport.h"
#include "tests/Shaders/MaterialTestSupport.h"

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
