// The canvas scaler over a real root canvas of the engine.

#include <cmath>
#include <functional>

#include "Managed/VelmoEngine.UI/UI/Layout/CanvasScaler.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderNameMap.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/UIScriptBindings.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"
#include "tests/UILibrary/UILibraryFixture.h"

namespace
{
namespace VE = VelmoEngine;
using Scaler = VE::UI::CanvasScaler;

// Checks how the canvas scaler turns screen size, reference resolution and stored settings into a
// canvas scale. The first test calls the pure scale function with plain numbers; the fixture then
// builds a real canvas, attaches a disabled scaler, lets the test fill in its fields and enables
// it, so the result can be read from the canvas. Later field changes take effect through an
// explicit Update. The tests share m_Canvas, which points at the canvas built last.
TEST(CanvasScalerMathTest, ReferenceResolutionsMatchTheScreen)
{
    // With a reference of 800x600, a 1600x600 screen has a width ratio of 2 and a height ratio of
    // 1. The half-weight blend expects the square root of 2, about 1.41421, and not the plain
    // average of 1.5. Expand takes the smaller ratio, Shrink the larger.
    const struct
    {
        VE::Vector2 screen;
        Scaler::ScreenMatchMode mode;
        float weight;
        float expected;
    } cases[] = {
        {{1600, 1200}, Scaler::ScreenMatchMode::MatchWidthOrHeight, 0, 2},
        {{1600, 1200}, Scaler::ScreenMatchMode::MatchWidthOrHeight, 1, 2},
        {{1600, 600}, Scaler::ScreenMatchMode::MatchWidthOrHeight, 0.5f, 1.41421f},
        {{1600, 600}, Scaler::ScreenMatchMode::Expand, 0, 1},
        {{1600, 600}, Scaler::ScreenMatchMode::Shrink, 0, 2},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Scaler::ScaleForScreen(c.screen, {800, 600}, c.mode, c.weight), c.expected, 1e-4f);
    // A stored zero resolution gives a finite scale.
    EXPECT_TRUE(std::isfinite(Scaler::ScaleForScreen({800, 600}, {0, 0}, Scaler::ScreenMatchMode::MatchWidthOrHeight, 0.5f)));
}

class CanvasScalerTest : public UILibraryTest
{
protected:
    void SetUp() override
    {
        UILibraryTest::SetUp();
        // The width is doubled against 800x600 and the height is not, so a scale taken from one
        // axis differs from a blend of both.
        GetScreenManager().SetScreenSize(1600, 600);
    }
    // A root canvas of the render mode with a scaler set up by the call.
    Scaler* NewScaler(int renderMode, const std::function<void(Scaler*)>& setUp)
    {
        VE::GameObject* go = NewUIObject("canvas");
        ::GameObject* native = static_cast<::GameObject*>(go->m_NativeObject);
        // Another call replaces this pointer, so canvas checks made after it read the newer
        // canvas.
        m_Canvas = static_cast<UI::Canvas*>(AddComponents(*native, TypeOf<UI::Canvas>(), nullptr));
        m_Canvas->SetRenderMode(renderMode);
        auto* behaviour = Make<::MonoBehaviour>();
        behaviour->SetScriptByClass(UIClass("VelmoEngine.UI", "CanvasScaler"));
        // Disabled before it joins the object, so that setUp can write the stored fields before
        // the enable below applies them for the first time.
        behaviour->SetEnabled(false);
        native->AddComponent(behaviour);
        auto* scaler = static_cast<Scaler*>(GetOrCreateManagedWrapper(behaviour));
        setUp(scaler);
        Managed([&] { scaler->set_enabled(true); });
        return scaler;
    }
    UI::Canvas* m_Canvas = nullptr;
};

TEST_F(CanvasScalerTest, ScreenSizePhysicalSizeWorldSpaceAndDisable)
{
    Scaler* scaler = NewScaler(0, [](Scaler* s) {
        s->m_UiScaleMode = Scaler::ScaleMode::ScaleWithScreenSize;
        s->m_MatchWidthOrHeight = 0.5f;
    });
    EXPECT_NEAR(m_Canvas->GetScaleFactor(), 1.41421f, 1e-4f);
    Managed([&] {
        // Headless the screen reports no dpi: the fallback of 96 is used.
        scaler->m_UiScaleMode = Scaler::ScaleMode::ConstantPhysicalSize;
        // Writing the field directly does not touch the canvas; Update carries the new mode over.
        scaler->Update();
    });
    EXPECT_NEAR(m_Canvas->GetScaleFactor(), 96.0f / 72.0f, 1e-4f);
    // The sprite density works the other way round: 100 * 72 / 96 = 75.
    EXPECT_NEAR(m_Canvas->GetReferencePixelsPerUnit(), 75.0f, 1e-4f);
    // Disabling hands the canvas back with a scale of 1 and 100 pixels per unit.
    Managed([&] { scaler->set_enabled(false); });
    EXPECT_EQ(m_Canvas->GetScaleFactor(), 1.0f);
    EXPECT_EQ(m_Canvas->GetReferencePixelsPerUnit(), 100.0f);
}

TEST_F(CanvasScalerTest, LoadedValuesOutsideTheSetterLimitsAreLimitedAtUse)
{
    // The field is written past its setter, as loading would do, so the limit has to hold where
    // the value is used.
    Scaler* scaler = NewScaler(0, [](Scaler* s) { s->m_ScaleFactor = 0; });
    EXPECT_EQ(m_Canvas->GetScaleFactor(), Scaler::kMinScaleFactor);
    Managed([&] {
        scaler->m_UiScaleMode = Scaler::ScaleMode::ConstantPhysicalSize;
        // The sprite dpi is a divisor, and a zero here would otherwise make the pixels per unit
        // infinite.
        scaler->m_DefaultSpriteDPI = 0;
        scaler->Update();
        EXPECT_TRUE(std::isfinite(m_Canvas->GetReferencePixelsPerUnit()));
        scaler->set_scaleFactor(0);
        EXPECT_EQ(scaler->get_scaleFactor(), 0.01f);
        // A component too close to zero is moved away from it and keeps its sign; zero itself
        // counts as positive.
        scaler->set_referenceResolution({0, -0.000001f});
        EXPECT_EQ(scaler->get_referenceResolution().x, 0.00001f);
        EXPECT_EQ(scaler->get_referenceResolution().y, -0.00001f);
        scaler->set_defaultSpriteDPI(0);
        EXPECT_EQ(scaler->get_defaultSpriteDPI(), 1.0f);
    });
    // Render mode 2 is world space: the scale is the dynamic pixels per unit, although the scaler
    // is set to follow the screen size.
    Scaler* world = NewScaler(2, [](Scaler* s) {
        s->m_UiScaleMode = Scaler::ScaleMode::ScaleWithScreenSize;
        s->m_DynamicPixelsPerUnit = 3;
    });
    (void)world;
    EXPECT_EQ(m_Canvas->GetScaleFactor(), 3.0f);
}
} // namespace
