// Cube render textures blended and blurred face by face with the built-in
// cube shaders, read back per face and mip.

#include <cmath>

#include "Runtime/Camera/CubemapFilters.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "tests/Camera/BuiltinShaderSupport.h"
#include "tests/Camera/QuadSceneSupport.h"

namespace
{
// Sixteen texels give a chain of five mips: 16, 8, 4, 2 and 1.
const int kSize = 16;

// Gives each test the three built-in cube shaders through a script mapper, plus helpers to make,
// fill and sample cube textures. Set-up and tear-down skip their own part when there is no device.
class CubemapFilterTest : public RenderLoopTest
{
protected:
    void SetUp() override
    {
        RenderLoopTest::SetUp();
        if (m_Device == nullptr)
            return;
        ScriptMapper* mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The filters are given no shader by the tests, so the mapper has to be installed as the
        // manager before one of them runs.
        SetGameManager(kScriptMapper, mapper);
        m_Mapper = mapper;
        const int f = kShaderPropertyTypeFloat, t = kShaderPropertyTypeTexture;
        mapper->AddShader(MakeBuiltinShader("Hidden/CubeBlend", "cubeface.glsl", {"BLEND"},
                                            {{"_TexA", t, kTexDimCube}, {"_TexB", t, kTexDimCube}, {"_value", f, 0}, {"_Level", f, 0}}),
                          "Hidden/CubeBlend");
        mapper->AddShader(MakeBuiltinShader("Hidden/CubeCopy", "cubeface.glsl", {}, {{"_MainTex", t, kTexDimCube}, {"_Level", f, 0}}),
                          "Hidden/CubeCopy");
        mapper->AddShader(MakeBuiltinShader("Hidden/CubeBlur", "cubeface.glsl", {"BLUR"},
                                            {{"_MainTex", t, kTexDimCube}, {"_Level", f, 0}, {"_Texel", f, 0}, {"_Scale", f, 0}, {"_Radius", f, 0}}),
                          "Hidden/CubeBlur");
    }
    void TearDown() override
    {
        if (m_Device)
        {
            // The manager slot and the filter materials are global state, so both are emptied
            // before the base class takes the runtime down.
            SetGameManager(kScriptMapper, nullptr);
            ClearCubemapFilterMaterials();
        }
        RenderLoopTest::TearDown();
    }

    RenderTexture* MakeCube(bool mips)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->SetWidth(kSize);
        texture->SetHeight(kSize);
        texture->SetDimension(kTexDimCube);
        texture->SetMipMap(mips);
        // The tests write and check single mips, which automatic generation could overwrite.
        texture->SetAutoGenerateMips(false);
        texture->AwakeAfterLoad(kDefaultAwakeFromLoad);
        // Created at once, because Fill and Centre bind its faces as render targets.
        EXPECT_TRUE(texture->Create());
        return texture;
    }

    // Every face and mip cleared to the colour, or to face i's own colour.
    void Fill(RenderTexture* cube, const ColorRGBAf* perFace, int mipCount)
    {
        for (int mip = 0; mip < mipCount; ++mip)
            for (int face = 0; face < 6; ++face)
            {
                RenderTexture::SetActive(cube, mip, face);
                const ColorRGBAf& c = perFace[face];
                const float rgba[4] = {c.r, c.g, c.b, c.a};
                // A scissor left on would limit the clear to part of the face.
                m_Device->DisableScissor();
                m_Device->Clear(kGfxClearColor, rgba, 1.0f, 0);
            }
        RenderTexture::SetActive(nullptr);
    }

    // Reads a whole face back and picks the texel at (size / 2, size / 2), dropping alpha. At mip
    // 1 the size is 8 and the byte offset is (4 * 8 + 4) * 4 = 144; at mip 4 the size is 1 and the
    // offset is 0.
    Pixel Centre(RenderTexture* cube, int face, int mip = 0)
    {
        const int size = kSize >> mip;
        RenderTexture::SetActive(cube, mip, face);
        std::vector<uint8_t> pixels(static_cast<size_t>(size * size * 4), 0);
        EXPECT_TRUE(m_Device->ReadPixels(0, 0, size, size, pixels.data()));
        RenderTexture::SetActive(nullptr);
        const uint8_t* p = &pixels[static_cast<size_t>(((size / 2) * size + size / 2) * 4)];
        return Pixel{p[0], p[1], p[2]};
    }

    ScriptMapper* m_Mapper = nullptr;
};

const ColorRGBAf kFaceColors[6] = {ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1), ColorRGBAf(0, 0, 1, 1),
                                   ColorRGBAf(1, 1, 0, 1), ColorRGBAf(0, 1, 1, 1), ColorRGBAf(1, 0, 1, 1)};
}

TEST_F(CubemapFilterTest, BlendLerpsTheTwoCubesWithAClampedWeight)
{
    RenderTexture* a = MakeCube(false);
    RenderTexture* b = MakeCube(false);
    RenderTexture* target = MakeCube(false);
    const ColorRGBAf reds[6] = {kRed, kRed, kRed, kRed, kRed, kRed};
    const ColorRGBAf blues[6] = {kBlue, kBlue, kBlue, kBlue, kBlue, kBlue};
    Fill(a, reds, 1);
    Fill(b, blues, 1);
    struct Case
    {
        float t;
        // The weight moves from the first cube to the second: at 0.25 red is 0.75 * 255 = 191 and
        // blue is 0.25 * 255 = 64. 1.5 counts as 1 and -0.2 as 0, so these give pure blue and pure
        // red.
        int r, b;
    } cases[] = {{0.25f, 191, 64}, {1.5f, 0, 255}, {-0.2f, 255, 0}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(BlendCubemaps(a, b, target, c.t));
        for (int face = 0; face < 6; ++face)
        {
            const Pixel p = Centre(target, face);
            EXPECT_NEAR(c.r, p.r, 1) << c.t << " face " << face;
            EXPECT_NEAR(c.b, p.b, 1) << c.t << " face " << face;
        }
    }
}

TEST_F(CubemapFilterTest, TheBlurChainEndsInTheSpecularLevels)
{
    RenderTexture* a = MakeCube(true);
    RenderTexture* b = MakeCube(true);
    const int mips = a->GetMipmapCount();
    ASSERT_EQ(5, mips);
    // The faces get six different colours, so a result written to the wrong face shows up.
    Fill(a, kFaceColors, mips);
    const ColorRGBAf black[6] = {};
    Fill(b, black, mips);
    // Without face 5 the work is not finished.
    EXPECT_EQ(0, ConvolveCubemap(a, b, false, 0x1F, 1, 7, true));
    // 0x3F sets the bits of all six faces, where 0x1F stops at face 4. The results are 1 for
    // finished, 0 for work still open and -1 for failure, as with the null source at the end.
    EXPECT_EQ(1, ConvolveCubemap(a, b, false, 0x3F, 1, 7, true));
    // A face of one colour keeps it through the blur at its centre; the
    // chain is gathered into B and the specular levels land in A.
    for (int face = 0; face < 6; ++face)
    {
        const ColorRGBAf& c = kFaceColors[face];
        const Pixel gathered = Centre(b, face, 0);
        EXPECT_NEAR(c.r * 255, gathered.r, 1) << face;
        EXPECT_NEAR(c.g * 255, gathered.g, 1) << face;
        const Pixel specular = Centre(a, face, 1);
        EXPECT_NEAR(c.r * 255, specular.r, 2) << face;
        EXPECT_NEAR(c.b * 255, specular.b, 2) << face;
    }
    // The convolution leaves its source set to blend between mips.
    EXPECT_EQ(kTexFilterTrilinear, a->GetFilterMode());
    EXPECT_EQ(-1, ConvolveCubemap(nullptr, b, false, 0x3F, 1, 7, true));
}

TEST_F(CubemapFilterTest, SpecularLevelsFollowTheRoughnessSteps)
{
    struct Case
    {
        int width, size;
        float r, lod;
    } cases[] = {{128, 64, 1.0f / 6.0f, 2.0f + (std::pow(1.0f / 6.0f, 1.9f) * 256.0f - 8.0f) / 8.0f},
                 {128, 1, 1.0f, 7.0f},
                 {2, 2, 1.0f / 6.0f, -1.0f},
                 {1024, 512, 1.0f, 7.0f + (2048.0f - 256.0f) / 256.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(c.lod, GetSpecularCubeLOD(c.width, c.size, c.r), 1e-4f) << c.width << " " << c.size;
}

TEST_F(CubemapFilterTest, MissingShadersFailTheOperations)
{
    SetGameManager(kScriptMapper, nullptr);
    // Materials are cleared along with the manager, so nothing prepared earlier can stand in for
    // the shaders.
    ClearCubemapFilterMaterials();
    RenderTexture* a = MakeCube(false);
    EXPECT_FALSE(BlendCubemaps(a, a, a, 0.5f));
    EXPECT_EQ(-1, ConvolveCubemap(a, a, false, 0x3F, 1, 7, true));
}
