// Screen-space GUI textures on the headless device: pixel-snapped quads
// and nine-slice grids through the hidden GUI material.

#include "Runtime/Camera/GUITexture.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"
#include "tests/Camera/CameraGLESSupport.h"
#include "tests/Camera/TestShaders.h"

namespace
{
// Draws a white texture tinted red through the GUI drawing calls and checks which pixels turned
// red. SetUp registers a one-pass shader under the hidden GUI name and builds the texture. Draw
// then wraps a single call in Begin, which clears to black and sets the matrices, and End, which
// reads the surface into m_Pixels for Covered to test. Begin and End have to bracket a draw whose
// pixels are checked.
Shader* MakeGUIShader(int passCount)
{
    return MakeTestShader("Hidden/Internal-GUITexture", true, passCount);
}

class GUITextureTest : public CameraRenderTest
{
protected:
    void SetUp() override
    {
        CameraRenderTest::SetUp();
        // Returning here ends only SetUp, not the test, so the drawing tests check the device
        // again before they use m_Texture, which is still null in that case.
        if (m_Device == nullptr)
            return;
        RegisterGlslGpuProgramConstructor(&CreateGlslGpuProgramGLES);
        InstallGpuProgramFactory();
        InstallShaderPropertyLookups();
        ScriptMapper* mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetGameManager(kScriptMapper, mapper);
        mapper->AddShader(MakeGUIShader(1), "Hidden/Internal-GUITexture");
        m_Texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Texture->Reset();
        ASSERT_TRUE(m_Texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1, 0));
        // One entry for each texel of the 4 by 4 texture. White leaves the tint passed to the draw
        // call as the visible colour.
        std::vector<ColorRGBA32> white(16, ColorRGBA32(255, 255, 255, 255));
        m_Texture->SetPixels32(0, white.data(), 16);
        m_Texture->Apply(false, false);
    }

    void TearDown() override
    {
        // Also runs when SetUp returned early and no mapper was set.
        SetGameManager(kScriptMapper, nullptr);
        CameraRenderTest::TearDown();
    }

    // GUI space: y grows downwards; the surface shows the GUI area from
    // (x0, y0), one pixel per unit.
    void Draw(float x0, float y0, const Rectf& rect, Material* material = nullptr, int pass = -1)
    {
        Begin(x0, y0);
        DrawGUITexture(rect, m_Texture, ColorRGBA32(255, 0, 0, 255), material, pass);
        End();
    }
    void Begin(float x0, float y0)
    {
        m_Device->BeginFrame();
        const float black[4] = {0, 0, 0, 1};
        m_Device->SetViewport(RectInt(0, 0, kWidth, kHeight));
        m_Device->DisableScissor();
        m_Device->Clear(kGfxClearAll, black, 1.0f, 0);
        Matrix4x4f projection;
        // Bottom is given as y0 + kHeight and top as y0, which makes y grow downwards. The spans
        // equal the surface size, so one unit is one pixel; Covered turns the row over again when
        // it reads.
        projection.SetOrtho(x0, x0 + kWidth, y0 + kHeight, y0, -1, 100);
        m_Device->SetProjectionMatrix(projection);
        m_Device->SetViewMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        m_Device->SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    }
    void End()
    {
        m_Pixels.assign(kWidth * kHeight * 4, 0);
        ASSERT_TRUE(m_Device->ReadPixels(0, 0, kWidth, kHeight, m_Pixels.data()));
        m_Device->EndFrame();
    }
    // Whether the GUI pixel (x, y) of the shown area is red.
    bool Covered(int x, int y) const { return At(x, kHeight - 1 - y).r > 128; }

    Texture2D* m_Texture = nullptr;
};
}

TEST_F(GUITextureTest, SnapsToWholePixels)
{
    // The edges are rounded, not the size: right is 10.4 + 100.2 = 110.6, so 111, and 111 - 10
    // gives width 101. Bottom is 71.1, so 71, and 71 - 21 gives height 50.
    const Rectf snapped = SnapGUIRect(Rectf(10.4f, 20.6f, 100.2f, 50.5f));
    EXPECT_EQ(Rectf(10, 21, 101, 50), snapped);
    // A half rounds up, 2.5 to 3, and -2.4 goes to the nearest whole number, -2.
    EXPECT_EQ(Vector2f(3, -2), SnapGUIPoint(Vector2f(2.5f, -2.4f)));
}

TEST_F(GUITextureTest, ASnappedRectangleCoversItsPixels)
{
    if (m_Device == nullptr)
        return;
    const Rectf rect(10.4f, 20.6f, 100.2f, 50.5f);
    // The left and top edges, then the right and bottom ones.
    Draw(0, 0, rect);
    EXPECT_TRUE(Covered(10, 21));
    EXPECT_FALSE(Covered(9, 30));
    EXPECT_FALSE(Covered(30, 20));
    // Shifts the view so that the far edges land on the surface. The last covered pixel (110, 70)
    // is read at (46, 22); column 111 and row 71 are the first ones outside.
    Draw(64, 48, rect);
    EXPECT_TRUE(Covered(110 - 64, 70 - 48));
    EXPECT_FALSE(Covered(111 - 64, 60 - 48));
    EXPECT_FALSE(Covered(100 - 64, 71 - 48));
}

TEST_F(GUITextureTest, NullTextureAndBadPassAreReported)
{
    if (m_Device == nullptr)
        return;
    DrawGUITexture(Rectf(0, 0, 10, 10), nullptr, ColorRGBA32(255, 0, 0, 255), nullptr, -1);
    EXPECT_EQ(1, CountLogs("DrawGUITexture: texture is null"));
    Material* twoPasses = Material::CreateMaterial(MakeGUIShader(2), 0);
    twoPasses->SetName("Two");
    // Two passes allow the indices 0 and 1. Pass 3 logs one message and draws nothing, so the
    // pixel keeps the black of the clear; pass 1 below is the highest valid index.
    Draw(0, 0, Rectf(0, 0, 20, 20), twoPasses, 3);
    EXPECT_EQ(1, CountLogs("Invalid pass number (3) for Graphics.DrawTexture. Material=Two, npasses=2"));
    EXPECT_FALSE(Covered(5, 5));
    Draw(0, 0, Rectf(0, 0, 20, 20), twoPasses, 1);
    EXPECT_TRUE(Covered(5, 5));
}

TEST_F(GUITextureTest, BordersDrawANineSliceGrid)
{
    if (m_Device == nullptr)
        return;
    Begin(0, 0);
    // The rectangle covers columns 4 to 43 and rows 4 to 33, with a border of 1 on each side. That
    // makes (4, 4) and (43, 33) opposite corner cells, and columns 3 and 44 the nearest ones
    // outside.
    DrawGUITexture(Rectf(4, 4, 40, 30), m_Texture, 1, 1, 1, 1, ColorRGBA32(255, 0, 0, 255), nullptr, 1.0f, -1);
    End();
    // Corner, edge and centre cells, nothing outside.
    EXPECT_TRUE(Covered(4, 4));
    EXPECT_TRUE(Covered(20, 4));
    EXPECT_TRUE(Covered(24, 20));
    EXPECT_TRUE(Covered(43, 33));
    EXPECT_FALSE(Covered(3, 20));
    EXPECT_FALSE(Covered(44, 20));
}
