// A text mesh of the text-mesh cache drawn on the real device through the
// built-in font shader: the glyphs' coverage lies inside the mesh's
// rectangle in the vertex colour, and nothing is drawn outside it.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Callbacks/ModuleInterfaces.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Graphics/Drawing/DrawUtil.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"
#include "Runtime/TextRendering/TextRenderingModule.h"
#include "tests/Camera/BuiltinShaderSupport.h"
#include "tests/TextRendering/FontTestSupport.h"
#include "tests/UI/HeadlessFrame.h"

using namespace TextRendering;

namespace
{
const int kWidth = 96;
const int kHeight = 48;

class TextMeshPixelTest : public FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        if (!m_Frame.Start(kWidth, kHeight))
            GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
        RegisterGlslGpuProgramConstructor(&CreateGlslGpuProgramGLES);
        InstallGpuProgramFactory();
        InstallShaderPropertyLookups();
        m_Time = static_cast<TimeManager*>(
            Object::Produce(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemManager, kCreateObjectDefault));
        SetGameManager(kTimeManager, m_Time);
        TextRenderingModuleInitialize();
    }
    void TearDown() override
    {
        m_Frame.KeepIfFailed(::testing::UnitTest::GetInstance()->current_test_info()->name());
        if (m_Frame.device)
        {
            TextRenderingModuleCleanup();
            SetGameManager(kTimeManager, nullptr);
            DestroyObject(m_Time);
        }
        // Objects go with the runtime while the real device is still set.
        GfxDeviceGLES* real = m_Frame.device;
        if (real)
        {
            SetGfxDevice(real);
            SetRealGfxDevice(real);
        }
        FontTest::TearDown();
        if (real)
        {
            SetGfxDevice(real);
            SetRealGfxDevice(real);
            m_Frame.Stop();
        }
    }

    // The cached mesh of the text in white-on-black, drawn with its top-left
    // at the origin offset, GUI space (y down, one pixel per unit).
    CachedTextMesh* Draw(Font* font, const char* text, float x, float y, ColorRGBA32 color)
    {
        const std::u16string s = U16(text);
        CachedTextMesh* entry = GetTextRenderingInterface()->GetTextMesh(Units(s), static_cast<int>(s.size()), font, 0, 0, true,
                                                                         true, color, 0, 4, 1, 1, 0, 0);
        if (entry == nullptr || entry->mesh == nullptr)
            return nullptr;
        // Blended by the coverage, as text draws: only the glyphs' pixels light.
        Shader* shader = MakeBuiltinShader("Hidden/Font", "font.glsl", {}, {{"_MainTex", kShaderPropertyTypeTexture, kTexDim2D}},
                                           {}, false, false, 15, nullptr, true);
        Material* material = Material::CreateMaterial(shader, 0);
        material->SetTexture(FastPropertyName("_MainTex").index, font->GetFontTexture());
        m_Frame.Begin(0, 0, 0);
        Matrix4x4f projection;
        projection.SetOrtho(0, kWidth, kHeight, 0, -1, 100);
        m_Frame.device->SetProjectionMatrix(projection);
        m_Frame.device->SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        Matrix4x4f world;
        world.SetTranslate(Vector3f(x, y, 0));
        ShaderPassContext context;
        const int32_t channels = material->SetPass(0, context, 0);
        EXPECT_NE(-1, channels);
        DrawMeshNow(static_cast<uint32_t>(channels), *entry->mesh, world, -1);
        m_Frame.ReadBack();
        return entry;
    }

    HeadlessFrame m_Frame;
    TimeManager* m_Time = nullptr;
};
} // namespace

TEST_F(TextMeshPixelTest, GlyphCoverageLiesInsideTheMeshRectangleInTheVertexColour)
{
    Font* font = MakeDynamicFont(kLiberationSans, 24, "Liberation Sans");
    CachedTextMesh* entry = Draw(font, "HiX", 10, 6, ColorRGBA32(255, 128, 0, 255));
    ASSERT_NE(nullptr, entry);
    const AABB bounds = entry->mesh->GetLocalAABB();
    // The rectangle in surface pixels (the surface reads bottom up).
    const int left = static_cast<int>(std::floor(10 + bounds.GetMin().x));
    const int right = static_cast<int>(std::ceil(10 + bounds.GetMax().x));
    const int top = static_cast<int>(std::floor(6 + bounds.GetMin().y));
    const int bottom = static_cast<int>(std::ceil(6 + bounds.GetMax().y));
    ASSERT_GT(right - left, 20);
    ASSERT_GT(bottom - top, 10);
    int covered = 0, full = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const FramePixel p = m_Frame.At(x, kHeight - 1 - y);
            const bool lit = p.r > 0 || p.g > 0 || p.b > 0;
            const bool inside = x >= left && x < right && y >= top && y < bottom;
            // Glyph edges sit on the rectangle's edges; filtering may reach
            // one pixel past them, never further.
            const bool near = x >= left - 1 && x <= right && y >= top - 1 && y <= bottom;
            if (lit && !near && ++outside < 4)
                ADD_FAILURE() << x << "," << y << " outside " << left << ".." << right << " x " << top << ".." << bottom;
            if (lit && inside)
                ++covered;
            if (p.r == 255 && p.g >= 127 && p.g <= 129 && p.b == 0)
                ++full;
            // Partly covered pixels keep the colour's hue.
            if (lit)
            {
                EXPECT_NEAR(p.g * 2, p.r, 3) << x << "," << y;
            }
        }
    EXPECT_EQ(0, outside);
    EXPECT_GT(covered, 60);
    // The stems of "H" are solid.
    EXPECT_GT(full, 20);
}

TEST_F(TextMeshPixelTest, GlyphsOnlyTheDeviceHoldsSurviveATextureReload)
{
    // The glyphs are uploaded to the device alone: a reload of every
    // texture must leave the font's texture as it is.
    Font* font = MakeDynamicFont(kLiberationSans, 24, "Liberation Sans");
    auto lit = [this] {
        int count = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                const FramePixel p = m_Frame.At(x, y);
                count += p.r > 0 || p.g > 0 || p.b > 0 ? 1 : 0;
            }
        return count;
    };
    ASSERT_NE(nullptr, Draw(font, "HiX", 10, 6, ColorRGBA32(255, 255, 255, 255)));
    const int before = lit();
    ASSERT_GT(before, 60);
    ReloadAllTextures(true, true, false);
    ASSERT_NE(nullptr, Draw(font, "HiX", 10, 6, ColorRGBA32(255, 255, 255, 255)));
    EXPECT_EQ(before, lit());
}
