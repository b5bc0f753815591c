// The built-in blit shaders for depth and conversions, from their GLSL
// files: a depth texture copied out as colour, a colour written into a
// depth texture, and a plain conversion copy.

#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TemporaryRenderTexturePool.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"
#include "tests/Camera/BuiltinShaderSupport.h"
#include "tests/Camera/CameraGLESSupport.h"

namespace
{
// Adds the blit shaders and two 16x16 temporary targets to the device fixture: m_Depth holds depth
// only, m_Color holds colour without depth. A test fills a target by clearing it, blits it, and
// checks the pixels read from the back buffer.
class BlitShaderTest : public CameraRenderTest
{
protected:
    void SetUp() override
    {
        CameraRenderTest::SetUp();
        // GTEST_SKIP in the base SetUp returns only from that function, so this one goes on
        // running and has to stop by itself when there is no device.
        if (m_Device == nullptr)
            return;
        // The program constructor, the factory and the property lookups are in place before
        // MakeBuiltinShader parses the first shader.
        RegisterGlslGpuProgramConstructor(&CreateGlslGpuProgramGLES);
        InstallGpuProgramFactory();
        InstallShaderPropertyLookups();
        CreateTemporaryRenderTexturePool();
        ScriptMapper* mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetGameManager(kScriptMapper, mapper);
        const std::vector<BuiltinProperty> mainTex = {{"_MainTex", kShaderPropertyTypeTexture, kTexDim2D}};
        mapper->AddShader(MakeBuiltinShader("Hidden/BlitCopy", "blit.glsl", {}, mainTex), "Hidden/BlitCopy");
        mapper->AddShader(MakeBuiltinShader("Hidden/BlitCopyDepth", "blitcopydepth.glsl", {}, mainTex, {}, false, true),
                          "Hidden/BlitCopyDepth");
        mapper->AddShader(MakeBuiltinShader("Hidden/ConvertTexture", "blit.glsl", {}, mainTex), "Hidden/ConvertTexture");
        // Depth test off, depth writes on and colour mask 0: the pass stores the depth of each
        // fragment it draws and leaves colour alone.
        mapper->AddShader(MakeBuiltinShader("Hidden/BlitToDepth", "blittodepth.glsl", {}, mainTex, {}, false, true, 0),
                          "Hidden/BlitToDepth");
        TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
        m_Depth = GetTemporaryRenderTexture(pool, 16, 16, kDepthFormat24, kRTFormatDepth, 0, 1, 1, 0);
        m_Color = GetTemporaryRenderTexture(pool, 16, 16, kDepthFormatNone, kRTFormatARGB32, 0, 1, 1, 0);
        // OpenGL ES 3 does not filter plain depth textures linearly; with a linear filter the
        // texture would be incomplete and could not be sampled properly.
        m_Depth->SetFilterMode(kTexFilterNearest);
    }
    void TearDown() override
    {
        // A skipped test has neither pool nor textures. Otherwise the targets are deactivated
        // first, then returned to the pool before the pool is destroyed, and the base class
        // deletes the device last.
        if (m_Device)
        {
            RenderTexture::SetActive(nullptr);
            ReleaseTemporaryRenderTexture(GetTemporaryRenderTexturePool(), m_Depth);
            ReleaseTemporaryRenderTexture(GetTemporaryRenderTexturePool(), m_Color);
            SetGameManager(kScriptMapper, nullptr);
            DestroyTemporaryRenderTexturePool();
        }
        CameraRenderTest::TearDown();
    }

    // Sets the contents by a clear alone, without a draw. The scissor is switched off because it
    // would limit the clear to a part of the texture.
    void Fill(RenderTexture* texture, float red, float depth)
    {
        ASSERT_TRUE(RenderTexture::SetActive(texture));
        const float color[4] = {red, 0, 0, 1};
        m_Device->DisableScissor();
        m_Device->Clear(kGfxClearAll, color, depth, 0);
        RenderTexture::SetActive(nullptr);
    }

    // The back buffer after blitting the texture into it with a material.
    void BlitToScreen(RenderTexture* source, Material* material)
    {
        ShaderPassContext context;
        const float black[4] = {0, 0, 0, 1};
        RenderTexture::SetActive(nullptr);
        // Black first, so a pixel that the blit fails to cover reads 0 and fails the check.
        m_Device->Clear(kGfxClearAll, black, 1.0f, 0);
        // With a material the caller chooses the shader; without one BlitCopy picks it from the
        // source texture. The null destination means the back buffer in both cases.
        if (material)
            BlitWithMaterial(context, source, nullptr, 0, *material, -1, kBlitSetRenderTarget, -1, Vector2f(1, 1), Vector2f(0, 0));
        else
            BlitCopy(context, source, nullptr, 0, Vector2f(1, 1), Vector2f(0, 0), false);
        m_Pixels.assign(kWidth * kHeight * 4, 0);
        ASSERT_TRUE(m_Device->ReadPixels(0, 0, kWidth, kHeight, m_Pixels.data()));
    }

    RenderTexture* m_Depth = nullptr;
    RenderTexture* m_Color = nullptr;
};
}

TEST_F(BlitShaderTest, ADepthTextureCopiesOutAsColour)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no GLES device";
    // 0.75 * 255 = 191.25, so 191 is expected, and in all three channels because the depth copy
    // writes a grey.
    Fill(m_Depth, 0, 0.75f);
    // A depth source picks the depth copy by itself.
    BlitToScreen(m_Depth, nullptr);
    ExpectPixel(kWidth / 2, kHeight / 2, 191, 191, 191);
    ExpectPixel(1, 1, 191, 191, 191);
}

TEST_F(BlitShaderTest, AColourWrittenIntoDepthReadsBack)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no GLES device";
    // Starting at depth 1 makes a blit that wrote nothing visible: it would read back as 255
    // instead of 64.
    Fill(m_Depth, 0, 1.0f);
    Fill(m_Color, 0.25f, 1.0f);
    Material* toDepth = GetBlitMaterial(4);
    ASSERT_NE(nullptr, toDepth);
    ShaderPassContext context;
    BlitWithMaterial(context, m_Color, m_Depth, 0, *toDepth, -1, kBlitSetRenderTarget, -1, Vector2f(1, 1), Vector2f(0, 0));
    // Read back through the depth copy: red 0.25 is stored as 64 of 255, becomes a depth of about
    // 0.251, and comes out as 64 in each channel.
    BlitToScreen(m_Depth, nullptr);
    ExpectPixel(kWidth / 2, kHeight / 2, 64, 64, 64);
}

TEST_F(BlitShaderTest, AConversionCopiesColour)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no GLES device";
    // 0.5 * 255 = 127.5 may round either way; ExpectPixel accepts a difference of 1. Green and
    // blue stay 0, which tells a colour copy from the grey of a depth copy.
    Fill(m_Color, 0.5f, 1.0f);
    Material* convert = GetBlitMaterial(3);
    ASSERT_NE(nullptr, convert);
    BlitToScreen(m_Color, convert);
    ExpectPixel(kWidth / 2, kHeight / 2, 128, 0, 0);
    // The quad covers the whole target, corners included.
    ExpectPixel(1, 1, 128, 0, 0);
    ExpectPixel(kWidth - 2, kHeight - 2, 128, 0, 0);
    // The plain copy must give the same result as the conversion, up to the corners.
    BlitToScreen(m_Color, nullptr);
    ExpectPixel(1, 1, 128, 0, 0);
    ExpectPixel(kWidth - 2, kHeight - 2, 128, 0, 0);
}
