/*
 * Works out a canvas's scale factor and reference pixels per unit from stored settings and hands
 * both to the canvas. OnEnable finds the canvas and runs Handle at once, and Update runs it again.
 * Handle picks one handler by render mode and then by scale mode, and the handlers finish in
 * SetScaleFactor and SetReferencePixelsPerUnit. Those two share the m_Prev fields, which hold the
 * last values sent, so an unchanged result costs no canvas call. Property setters only store, so a
 * new setting shows at the next Handle. The registration function at the end describes the class,
 * its enums and its fields to the runtime.
 */
#include "Managed/VelmoEngine.UI/UI/Layout/CanvasScaler.h"

#include <algorithm>
#include <cmath>

#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine/Display.h"
#include "Managed/VelmoEngine/Generics.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Platform/Xentra/XentraRegistration.h"

namespace VelmoEngine
{
namespace UI
{
// Pushes a value lying strictly between -kMinResolution and kMinResolution out to the nearer limit
// and keeps its sign, so a division by the result is never by 0. Exactly 0 counts as positive: 0
// gives 0.00001, -0.000001 gives -0.00001, and 800 comes back as it is.
float CanvasScaler::NonZeroResolution(float value)
{
    if (value > -kMinResolution && value < kMinResolution)
        return (value < 0 ? -1.0f : 1.0f) * kMinResolution;
    return value;
}

// Each component is limited on its own, so {0, 600} is stored as {0.00001, 600}. The canvas is not
// touched here.
void CanvasScaler::set_referenceResolution(Vector2 value)
{
    m_ReferenceResolution = Vector2{NonZeroResolution(value.x), NonZeroResolution(value.y)};
}

void CanvasScaler::OnEnable()
{
    UIBehaviour::OnEnable();
    // The canvas must be known before Handle runs, since Handle does nothing without one. Calling
    // Handle here puts the scale in place without waiting for the first Update.
    m_Canvas = Generic::GetComponent<Canvas>(static_cast<Component*>(this));
    Handle();
}

// Puts the canvas back to 1 and 100, the values the m_Prev fields start with. Going through the
// two setters keeps those fields in step with the canvas, so the next OnEnable compares against
// the right numbers. A scaler that never sent anything else makes no canvas call here.
void CanvasScaler::OnDisable()
{
    SetScaleFactor(1);
    SetReferencePixelsPerUnit(100);
    UIBehaviour::OnDisable();
}

void CanvasScaler::Handle()
{
    // A missing canvas or one that is not a root is left as it is, with the last values sent still
    // in force. The existence test has to come first because the second test calls through the
    // pointer.
    if (!Object::op_Implicit(m_Canvas) || !m_Canvas->get_isRootCanvas())
        return;
    // Decided before the scale mode, so m_UiScaleMode has no effect on a canvas that takes this
    // branch.
    if (m_Canvas->get_renderMode() == 2)
    {
        HandleWorldCanvas();
        return;
    }
    switch (m_UiScaleMode)
    {
    case ScaleMode::ConstantPixelSize:
        HandleConstantPixelSize();
        break;
    case ScaleMode::ScaleWithScreenSize:
        HandleScaleWithScreenSize();
        break;
    case ScaleMode::ConstantPhysicalSize:
        HandleConstantPhysicalSize();
        break;
    // A stored mode outside the enum sends nothing, and the canvas keeps its last values.
    default:
        break;
    }
}

// Screen size and dpi play no part here: both values come straight from the stored fields.
void CanvasScaler::HandleWorldCanvas()
{
    SetScaleFactor(m_DynamicPixelsPerUnit);
    SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

// Stored data skips the setter's limit: it is applied here, so 0 never
// reaches the canvas.
void CanvasScaler::HandleConstantPixelSize()
{
    SetScaleFactor(std::max(m_ScaleFactor, kMinScaleFactor));
    SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

// Depends on its arguments alone, so it can be called without a canvas. Each mode combines the
// same two ratios, screen width over reference width and screen height over reference height.
float CanvasScaler::ScaleForScreen(Vector2 screenSize, Vector2 referenceResolution, ScreenMatchMode mode, float matchWidthOrHeight)
{
    // Limited again although the property setter does so too, because stored data can fill the
    // field without passing through the setter.
    const float rw = NonZeroResolution(referenceResolution.x);
    const float rh = NonZeroResolution(referenceResolution.y);
    switch (mode)
    {
    case ScreenMatchMode::MatchWidthOrHeight:
    {
        // The two ratios are mixed as base 2 logarithms so that doubling and halving cancel out.
        // With a screen of 1600x300, a reference of 800x600 and a match of 0.5, the logs are 1 and
        // -1, their mix is 0 and the scale is 1. A plain average of 2 and 0.5 would give 1.25. A
        // match of 0 follows the width, 1 the height.
        const float logWidth = Mathf::Log(screenSize.x / rw, 2);
        const float logHeight = Mathf::Log(screenSize.y / rh, 2);
        const float logWeightedAverage = Mathf::Lerp(logWidth, logHeight, matchWidthOrHeight);
        return std::pow(2.0f, logWeightedAverage);
    }
    // The smaller ratio keeps the whole reference area on screen: 1600x900 against 800x600 gives 2
    // and 1.5, so the scale is 1.5 and there is width to spare.
    case ScreenMatchMode::Expand:
        return std::min(screenSize.x / rw, screenSize.y / rh);
    // The larger ratio leaves no spare room but may cut the reference area: the same 1600x900
    // screen gives 2, and only 450 of the 600 reference units fit in height.
    case ScreenMatchMode::Shrink:
        return std::max(screenSize.x / rw, screenSize.y / rh);
    default:
        return 0;
    }
}

void CanvasScaler::HandleScaleWithScreenSize()
{
    Vector2 screenSize{static_cast<float>(Screen::get_width()), static_cast<float>(Screen::get_height())};
    const int32_t displayIndex = m_Canvas->get_targetDisplay();
    XentraArrayRef<Display*> displays = Display::displays;
    // Index 0 keeps the Screen size read above, and so does an index past the end of the display
    // list or a missing list. The list is tested before its length is read.
    if (displayIndex > 0 && displays && displayIndex < static_cast<int32_t>(displays.Length()))
    {
        Display* display = displays.At(displayIndex);
        screenSize = Vector2{static_cast<float>(display->get_renderingWidth()), static_cast<float>(display->get_renderingHeight())};
    }
    SetScaleFactor(ScaleForScreen(screenSize, m_ReferenceResolution, m_ScreenMatchMode, m_MatchWidthOrHeight));
    SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit);
}

// Finds how many pixels one physical unit takes. targetDPI is the number of units in an inch, so
// at 96 dpi with points the scale is 96 / 72, about 1.33 pixels per point.
void CanvasScaler::HandleConstantPhysicalSize()
{
    const float currentDpi = Screen::get_dpi();
    // A reported dpi of 0 is taken as unknown and replaced by the fallback, as it would otherwise
    // scale the canvas to 0.
    const float dpi = currentDpi == 0 ? m_FallbackScreenDPI : currentDpi;
    // The starting value also serves a stored unit outside the enum, which is then treated like
    // inches.
    float targetDPI = 1;
    switch (m_PhysicalUnit)
    {
    case Unit::Centimeters:
        targetDPI = 2.54f;
        break;
    case Unit::Millimeters:
        targetDPI = 25.4f;
        break;
    case Unit::Inches:
        targetDPI = 1;
        break;
    case Unit::Points:
        targetDPI = 72;
        break;
    case Unit::Picas:
        targetDPI = 6;
        break;
    default:
        break;
    }
    SetScaleFactor(dpi / targetDPI);
    // Converts from the sprite's dots per inch to the chosen unit: with the default 100, points
    // and a sprite dpi of 96, the result is 100 * 72 / 96 = 75. The divisor is held at 1 or more
    // because stored data may be lower.
    SetReferencePixelsPerUnit(m_ReferencePixelsPerUnit * targetDPI / std::max(m_DefaultSpriteDPI, kMinSpriteDPI));
}

// Compares with the last value sent from here, not with what the canvas holds. If other code
// changes the canvas's factor, this does not write it again until the computed value differs from
// m_PrevScaleFactor.
void CanvasScaler::SetScaleFactor(float scaleFactor)
{
    if (scaleFactor == m_PrevScaleFactor)
        return;
    m_Canvas->set_scaleFactor(scaleFactor);
    m_PrevScaleFactor = scaleFactor;
}

// Follows the same send-on-change rule with its own remembered value, so one of the two can change
// without resending the other.
void CanvasScaler::SetReferencePixelsPerUnit(float referencePixelsPerUnit)
{
    if (referencePixelsPerUnit == m_PrevReferencePixelsPerUnit)
        return;
    m_Canvas->set_referencePixelsPerUnit(referencePixelsPerUnit);
    m_PrevReferencePixelsPerUnit = referencePixelsPerUnit;
}

// Describes the component to the runtime by name. The names are strings, so renaming a C++ member
// does not rename its entry here.
void RegisterCanvasScalerClass(XentraImage* image)
{
    using S = CanvasScaler;
    const char* const ns = "VelmoEngine.UI";
    XentraClassBuilder<S, EventSystems::UIBehaviour> b(image, ns, "CanvasScaler");
    ComponentMenu(b, "Layout/Canvas Scaler", 101);
    Requires(b, Generic::TypeOf<Canvas>());
    RunsInEditMode(b);
    // The enums are nested in the class through b, so b has to be built before them.
    XentraClassBuilder<S::ScaleMode>(image, ns, "ScaleMode")
        .NestedIn(b)
        .Value("ConstantPixelSize", S::ScaleMode::ConstantPixelSize)
        .Value("ScaleWithScreenSize", S::ScaleMode::ScaleWithScreenSize)
        .Value("ConstantPhysicalSize", S::ScaleMode::ConstantPhysicalSize);
    XentraClassBuilder<S::ScreenMatchMode>(image, ns, "ScreenMatchMode")
        .NestedIn(b)
        .Value("MatchWidthOrHeight", S::ScreenMatchMode::MatchWidthOrHeight)
        .Value("Expand", S::ScreenMatchMode::Expand)
        .Value("Shrink", S::ScreenMatchMode::Shrink);
    XentraClassBuilder<S::Unit>(image, ns, "Unit")
        .NestedIn(b)
        .Value("Centimeters", S::Unit::Centimeters)
        .Value("Millimeters", S::Unit::Millimeters)
        .Value("Inches", S::Unit::Inches)
        .Value("Points", S::Unit::Points)
        .Value("Picas", S::Unit::Picas);
    const uint16_t stored = kXentraFieldFamily;
    // Stored, Tooltip and ValueRange are given only the builder and no field name, so keep them
    // directly after the Field call they belong to.
    b.Field("m_UiScaleMode", &S::m_UiScaleMode, stored);
    Stored(b);
    Tooltip(b, "Determines how UI elements in the Canvas are scaled.");
    b.Field("m_ReferencePixelsPerUnit", &S::m_ReferencePixelsPerUnit, stored);
    Stored(b);
    Tooltip(b, "If a sprite has this 'Pixels Per Unit' setting, then one pixel in the sprite will cover one unit in the UI.");
    b.Field("m_ScaleFactor", &S::m_ScaleFactor, stored);
    Stored(b);
    Tooltip(b, "Scales all UI elements in the Canvas by this factor.");
    b.Field("m_ReferenceResolution", &S::m_ReferenceResolution, stored);
    Stored(b);
    Tooltip(b, "The resolution the UI layout is designed for. If the screen resolution is larger, the UI will be scaled up, and if it's smaller, the UI will be scaled down. This is done in accordance with the Screen Match Mode.");
    b.Field("m_ScreenMatchMode", &S::m_ScreenMatchMode, stored);
    Stored(b);
    Tooltip(b, "A mode used to scale the canvas area if the aspect ratio of the current resolution doesn't fit the reference resolution.");
    b.Field("m_MatchWidthOrHeight", &S::m_MatchWidthOrHeight, stored);
    Stored(b);
    ValueRange(b, 0, 1);
    Tooltip(b, "Determines if the scaling is using the width or height as reference, or a mix in between.");
    b.Field("m_PhysicalUnit", &S::m_PhysicalUnit, stored);
    Stored(b);
    Tooltip(b, "The physical unit to specify positions and sizes in.");
    b.Field("m_FallbackScreenDPI", &S::m_FallbackScreenDPI, stored);
    Stored(b);
    Tooltip(b, "The DPI to assume if the screen DPI is not known.");
    b.Field("m_DefaultSpriteDPI", &S::m_DefaultSpriteDPI, stored);
    Stored(b);
    Tooltip(b, "The pixels per inch to use for sprites that have a 'Pixels Per Unit' setting that matches the 'Reference Pixels Per Unit' setting.");
    b.Field("m_DynamicPixelsPerUnit", &S::m_DynamicPixelsPerUnit, stored);
    Stored(b);
    Tooltip(b, "The amount of pixels per unit to use for dynamically created bitmaps in the UI, such as Text.");
    // These three hold running state rather than settings and are marked as not serialized.
    // OnEnable looks the canvas up again, and the other two start from their defaults.
    const uint16_t own = kXentraFieldPrivate | kXentraFieldNotSerialized;
    b.Field("m_Canvas", &S::m_Canvas, own)
        .Field("m_PrevScaleFactor", &S::m_PrevScaleFactor, own)
        .Field("m_PrevReferencePixelsPerUnit", &S::m_PrevReferencePixelsPerUnit, own)
        .Method("get_uiScaleMode", &S::get_uiScaleMode)
        .Method("set_uiScaleMode", &S::set_uiScaleMode)
        .Method("get_referencePixelsPerUnit", &S::get_referencePixelsPerUnit)
        .Method("set_referencePixelsPerUnit", &S::set_referencePixelsPerUnit)
        .Method("get_scaleFactor", &S::get_scaleFactor)
        .Method("set_scaleFactor", &S::set_scaleFactor)
        .Method("get_referenceResolution", &S::get_referenceResolution)
        .Method("set_referenceResolution", &S::set_referenceResolution)
        .Method("get_screenMatchMode", &S::get_screenMatchMode)
        .Method("set_screenMatchMode", &S::set_screenMatchMode)
        .Method("get_matchWidthOrHeight", &S::get_matchWidthOrHeight)
        .Method("set_matchWidthOrHeight", &S::set_matchWidthOrHeight)
        .Method("get_physicalUnit", &S::get_physicalUnit)
        .Method("set_physicalUnit", &S::set_physicalUnit)
        .Method("get_fallbackScreenDPI", &S::get_fallbackScreenDPI)
        .Method("set_fallbackScreenDPI", &S::set_fallbackScreenDPI)
        .Method("get_defaultSpriteDPI", &S::get_defaultSpriteDPI)
        .Method("set_defaultSpriteDPI", &S::set_defaultSpriteDPI)
        .Method("get_dynamicPixelsPerUnit", &S::get_dynamicPixelsPerUnit)
        .Method("set_dynamicPixelsPerUnit", &S::set_dynamicPixelsPerUnit)
        .VirtualMethod("Update", &S::Update)
        .VirtualMethod("Handle", &S::Handle)
        .VirtualMethod("HandleWorldCanvas", &S::HandleWorldCanvas)
        .VirtualMethod("HandleConstantPixelSize", &S::HandleConstantPixelSize)
        .VirtualMethod("HandleScaleWithScreenSize", &S::HandleScaleWithScreenSize)
        .VirtualMethod("HandleConstantPhysicalSize", &S::HandleConstantPhysicalSize)
        .Method("SetScaleFactor", &S::SetScaleFactor)
        .Method("SetReferencePixelsPerUnit", &S::SetReferencePixelsPerUnit);
}
} // namespace UI
} // namespace VelmoEngine
