// GUI style drawing: the state a control shows, the placement of image and
// text, and the drawn pixels of a style's background on the headless device
// through the clip material (colours, the disabled GUI's halved alpha, the
// visible rectangle of the clip stack, fixed sizes and overflow).

#include <gtest/gtest.h>

#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "tests/Camera/BuiltinShaderSupport.h"
#include "tests/UI/HeadlessFrame.h"
#include "tests/UI/UITestSupport.h"

namespace
{
const int kWidth = 64;
const int kHeight = 48;

class GUIStyleStateTest : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        StartGUIStates();
    }
    void TearDown() override
    {
        StopGUIStates();
        UITest::TearDown();
    }
    // A style whose listed states have a background.
    GUIStyle StyleWith(std::initializer_list<int> states)
    {
        GUIStyle style;
        Texture2D* texture = MakeTexture(ColorRGBA32(255, 255, 255, 255));
        for (int s : states)
            style.m_States[s].m_Background = texture->GetInstanceID();
        return style;
    }
};
} // namespace

TEST_F(GUIStyleStateTest, ChooseStateTakesUsableStatesAndTheNormalOneWhenDisabled)
{
    DisplayGUIState& S = *GetDisplayGUIState(0);
    struct Case
    {
        std::initializer_list<int> usable;
        bool hover, active, on, focus;
        int32_t enabled;
        int expected;
    } cases[] = {
        {{0, 1, 2, 3}, false, false, false, false, 1, 0},
        {{0, 1, 2, 3}, true, false, false, false, 1, 1},
        {{0, 1, 2, 3}, true, true, false, false, 1, 2},
        {{0, 1, 2, 3}, false, false, false, true, 1, 3},
        {{0, 1, 2}, false, false, false, true, 1, 1},     // focus without 3 falls back to hover's 1
        {{0, 2, 3}, true, false, false, false, 1, 0},     // hover without a hover background
        {{0, 1, 2, 3}, true, true, false, true, 0, 0},    // disabled: normal whatever the flags
        {{4, 5, 6, 7}, true, true, true, false, 1, 6},
        {{4, 5, 6, 7}, true, true, true, false, 0, 4},
        {{0, 5}, false, false, true, false, 1, 0},        // on without an on-normal background
        {{}, true, true, true, true, 1, 0},
    };
    for (const Case& c : cases)
    {
        S.enabled = c.enabled;
        EXPECT_EQ(c.expected, ChooseState(StyleWith(c.usable), S, c.hover, c.active, c.on, c.focus))
            << c.hover << c.active << c.on << c.focus << " enabled " << c.enabled;
    }
}

TEST(GUIContentLayoutTest, ImageAndTextArePlacedByPositionAlignmentAndScale)
{
    const Rectf R(10, 20, 100, 40);
    // Image left of text: the text starts one point right of the image,
    // both centred on the taller of the two.
    GUIContentLayout l = LayoutContent(R, Vector2f(16, 16), Vector2f(30, 10), kGUIImageLeft, 0, Vector2f(0, 0));
    EXPECT_EQ(Rectf(10, 20, 16, 16), l.imageRect);
    EXPECT_EQ(Rectf(27, 23, 30, 10), l.textRect);
    EXPECT_EQ(Vector2f(46, 16), l.totalSize);
    // Middle centre (4) with a content offset.
    l = LayoutContent(R, Vector2f(16, 16), Vector2f(30, 10), kGUIImageLeft, 4, Vector2f(1, 2));
    EXPECT_FLOAT_EQ(10 + 1 + 27, l.imageRect.x);
    EXPECT_FLOAT_EQ(20 + 2 + 12, l.imageRect.y);
    // An image taller than the rect shrinks to fit beside the text.
    l = LayoutContent(Rectf(0, 0, 100, 20), Vector2f(40, 40), Vector2f(30, 10), kGUIImageLeft, 0, Vector2f(0, 0));
    EXPECT_EQ(Rectf(0, 0, 20, 20), l.imageRect);
    // Image above, centred over the text.
    l = LayoutContent(R, Vector2f(10, 10), Vector2f(30, 10), kGUIImageAbove, 0, Vector2f(0, 0));
    EXPECT_EQ(Rectf(20, 20, 10, 10), l.imageRect);
    EXPECT_EQ(Rectf(10, 30, 30, 10), l.textRect);
    // Image only fits the rect (never grows); text only places no image.
    l = LayoutContent(R, Vector2f(200, 20), Vector2f(30, 10), kGUIImageOnly, 0, Vector2f(0, 0));
    EXPECT_EQ(Rectf(10, 20, 100, 10), l.imageRect);
    EXPECT_EQ(0.0f, l.textRect.width);
    l = LayoutContent(R, Vector2f(0, 0), Vector2f(30, 10), kGUITextOnly, 8, Vector2f(0, 0));
    EXPECT_EQ(Rectf(80, 50, 30, 10), l.textRect);
    EXPECT_EQ(0.0f, l.imageRect.width);
    // An unknown position places nothing.
    l = LayoutContent(R, Vector2f(10, 10), Vector2f(30, 10), 7, 0, Vector2f(0, 0));
    EXPECT_EQ(0.0f, l.imageRect.width);
    EXPECT_EQ(0.0f, l.textRect.width);
    EXPECT_EQ(Vector2f(0, 0), l.totalSize);
}

namespace
{
class GUIStylePixelTest : public GUIStyleStateTest
{
protected:
    bool StartDevice() override { return false; }
    void SetUp() override
    {
        if (!m_Frame.Start(kWidth, kHeight))
            GTEST_SKIP() << "no OpenGL ES 3 context can be created on this machine";
        GUIStyleStateTest::SetUp();
        GetScreenManager().SetScreenSize(kWidth, kHeight);
        RegisterGlslGpuProgramConstructor(&CreateGlslGpuProgramGLES);
        InstallGpuProgramFactory();
        InstallShaderPropertyLookups();
        SetGUITargetSizeFunction([](int, float& w, float& h) {
            w = kWidth;
            h = kHeight;
        });
        ScriptMapper* mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), TypeOf<ScriptMapper>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetGameManager(kScriptMapper, mapper);
        const std::vector<BuiltinProperty> props = {{"_MainTex", kShaderPropertyTypeTexture, kTexDim2D},
                                                    {"_Color", kShaderPropertyTypeColor, 0}};
        mapper->AddShader(MakeBuiltinShader("Hidden/Internal-GUITextureClip", "guiclip.glsl", {}, props),
                          core::string("Hidden/Internal-GUITextureClip"));
        ForgetGUIStyleResources();
        // The built-in shader's tint defaults to white; this one has no defaults.
        GetClipMaterial()->SetColor(FastPropertyName("_Color").index, ColorRGBAf(1, 1, 1, 1));
    }
    void TearDown() override
    {
        m_Frame.KeepIfFailed(::testing::UnitTest::GetInstance()->current_test_info()->name());
        if (m_Frame.device == nullptr)
            return;
        ForgetGUIStyleResources();
        SetGUITargetSizeFunction(nullptr);
        GUIStyleStateTest::TearDown();
        SetGfxDevice(m_Frame.device);
        SetRealGfxDevice(m_Frame.device);
        m_Frame.Stop();
    }
    // One repaint of the style over the rect on display 0, the clip stack
    // begun (and the given clip pushed) as a GUI pass does.
    void Repaint(const GUIStyle& style, const Rectf& rect, const Rectf* clip = nullptr)
    {
        DisplayGUIState& S = *GetDisplayGUIState(0);
        S.currentEvent->rawType = kGUIEventRepaint;
        m_Frame.Begin(0, 0, 0);
        S.clipStack.Begin(*S.currentEvent);
        Vector2f scroll(0, 0);
        if (clip)
            S.clipStack.Push(*S.currentEvent, *clip, scroll, Vector2f(0, 0));
        DrawStyle(style, S, rect, GUIContent(), false, false, false, false);
        if (clip)
            S.clipStack.Pop(*S.currentEvent);
        S.clipStack.End(*S.currentEvent);
        m_Frame.ReadBack();
    }
    // y counted from the top, as the GUI does.
    FramePixel Pixel(int x, int y) const { return m_Frame.At(x, kHeight - 1 - y); }

    HeadlessFrame m_Frame;
};
} // namespace

TEST_F(GUIStylePixelTest, TheBackgroundTakesTheGUIColoursAndHalvesAlphaWhenDisabled)
{
    DisplayGUIState& S = *GetDisplayGUIState(0);
    GUIStyle style = StyleWith({0});
    S.color = ColorRGBAf(1, 0.5f, 1, 1);
    S.backgroundColor = ColorRGBAf(1, 1, 0, 1);
    Repaint(style, Rectf(8, 8, 20, 10));
    EXPECT_EQ(255, Pixel(10, 10).r);
    EXPECT_NEAR(128, Pixel(10, 10).g, 1);
    EXPECT_EQ(0, Pixel(10, 10).b);
    EXPECT_EQ(0, Pixel(30, 10).r); // right of the rect
    EXPECT_EQ(0, Pixel(10, 20).r); // below it

    // The test pass writes colours unblended: the halved alpha shows as is.
    EXPECT_EQ(255, Pixel(10, 10).a);
    S.enabled = 0;
    Repaint(style, Rectf(8, 8, 20, 10));
    EXPECT_NEAR(128, Pixel(10, 10).a, 1);

    // A fixed width replaces the given one; the overflow grows the background.
    S.enabled = 1;
    style.m_FixedWidth = 30;
    style.m_Offsets[kGUIOffsetOverflow].left = 4;
    Repaint(style, Rectf(8, 8, 20, 10));
    EXPECT_EQ(255, Pixel(5, 10).r);
    EXPECT_EQ(255, Pixel(36, 10).r);
    EXPECT_EQ(0, Pixel(39, 10).r);
}

TEST_F(GUIStylePixelTest, NothingIsDrawnOutsideTheVisibleRectOfTheClipStack)
{
    // The clip texture masks coverage (alpha; the test pass does not blend).
    GUIStyle style = StyleWith({0});
    const Rectf clip(0, 0, 16, 48);
    Repaint(style, Rectf(8, 8, 20, 10), &clip);
    EXPECT_EQ(255, Pixel(10, 10).a);
    EXPECT_EQ(255, Pixel(14, 10).a);
    EXPECT_EQ(0, Pixel(18, 10).a);
    EXPECT_EQ(0, Pixel(26, 10).a);
}

TEST_F(GUIStylePixelTest, ClipMaterialAndTextureDestroyedFromOutsideAreMadeAnew)
{
    // A scene unload or a script may destroy the hidden clip objects; the
    // caches must not ask a destroyed object its id (a read of freed memory).
    Material* material = GetClipMaterial();
    Texture2D* texture = GetGUIClipTexture();
    ASSERT_NE(nullptr, material);
    ASSERT_NE(nullptr, texture);
    const int32_t materialID = material->GetInstanceID(), textureID = texture->GetInstanceID();
    DestroyObject(material);
    DestroyObject(texture);

    Material* again = GetClipMaterial();
    Texture2D* textureAgain = GetGUIClipTexture();
    ASSERT_NE(nullptr, again);
    ASSERT_NE(nullptr, textureAgain);
    EXPECT_NE(materialID, again->GetInstanceID());
    EXPECT_NE(textureID, textureAgain->GetInstanceID());
    EXPECT_EQ(again, GetClipMaterial());
    EXPECT_EQ(textureAgain, GetGUIClipTexture());

    // The new pair draws and clips as the first did.
    again->SetColor(FastPropertyName("_Color").index, ColorRGBAf(1, 1, 1, 1));
    const Rectf clip(0, 0, 16, 48);
    Repaint(StyleWith({0}), Rectf(8, 8, 20, 10), &clip);
    EXPECT_EQ(255, Pixel(10, 10).a);
    EXPECT_EQ(0, Pixel(18, 10).a);
}
