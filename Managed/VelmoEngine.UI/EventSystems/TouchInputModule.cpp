/*
 * Drives touch handling from real touches or, on a device without touch support, from the left
 * mouse button posing as one. UseFakeInput makes that choice anew on each call, and activation,
 * processing and the text description all follow it. Both paths end in the inherited touch rules:
 * Process calls ProcessTouches for the device, while FakeTouches feeds mouse data to
 * ProcessTouchPress.
 */
#include "Managed/VelmoEngine.UI/EventSystems/TouchInputModule.h"

#include <string>

#include "Managed/VelmoEngine.UI/UI/Core/ManagedText.h"
#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace EventSystems
{
void TouchInputModule::UpdateModule()
{
    // Save first, then read: ShouldActivateModule needs the difference between two successive
    // updates.
    m_LastMousePosition = m_MousePosition;
    m_MousePosition = get_input()->get_mousePosition();
}

bool TouchInputModule::IsModuleSupported() { return m_ForceModuleActive || get_input()->get_touchSupported(); }

bool TouchInputModule::UseFakeInput() { return !get_input()->get_touchSupported(); }

bool TouchInputModule::ShouldActivateModule()
{
    if (!BaseInputModule::ShouldActivateModule())
        return false;
    // Forcing skips the input checks but not the base class's test above.
    if (m_ForceModuleActive)
        return true;
    if (UseFakeInput())
    {
        const bool wantsEnable = get_input()->GetMouseButtonDown(0);
        const Vector2 moved{m_MousePosition.x - m_LastMousePosition.x, m_MousePosition.y - m_LastMousePosition.y};
        // Either a click or any movement will do: a shift of (0, 2) gives 4, and a still mouse
        // gives 0. Both operands are plain values by now, so | works like ||.
        return wantsEnable | (moved.x * moved.x + moved.y * moved.y > 0.0f);
    }
    return get_input()->get_touchCount() > 0;
}

void TouchInputModule::Process()
{
    if (UseFakeInput())
        FakeTouches();
    else
        ProcessTouches();
}

// A hovering mouse sends nothing: move and drag run only while the button
// is held.
void TouchInputModule::FakeTouches()
{
    MouseButtonEventData* pointerData = GetMousePointerEventDataWithId(0)->GetButtonState(InputButton::Left)->m_EventData;
    // A new touch has no movement yet, so the distance the mouse covered on its way to the press
    // is dropped.
    if (pointerData->PressedThisFrame())
        pointerData->buttonData->delta = Vector2{0, 0};
    // Must precede move and drag, which rely on the press already being recorded. It runs every
    // frame, with both flags false when nothing changed.
    ProcessTouchPress(pointerData->buttonData, pointerData->PressedThisFrame(), pointerData->ReleasedThisFrame());
    // On the frame of the release the button is no longer held, so the press handling above is the
    // last step.
    if (get_input()->GetMouseButton(0))
    {
        ProcessMove(pointerData->buttonData);
        ProcessDrag(pointerData->buttonData);
    }
}

XentraString* TouchInputModule::ToString()
{
    std::string text = UseFakeInput() ? "Touches faked from the mouse" : "Touches from the device";
    if (UseFakeInput())
    {
        // The description adds nothing when no data exists yet for the left button's id.
        if (PointerEventData* pointerData = GetLastPointerEventData(kMouseLeftId))
            text += "\n" + UI::Utf8(pointerData->ToString());
    }
    else
        for (auto& entry : m_PointerData)
            text += "\n[" + std::to_string(entry.first) + ", " + UI::Utf8(entry.second->ToString()) + "]";
    return xentra_string_new(text.c_str());
}

void RegisterTouchInputModuleClass(XentraImage* image)
{
    using M = TouchInputModule;
    // The two positions are working state and stay out of serialization; the force flag is
    // registered without that mark and stored.
    const uint16_t own = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<M, PointerInputModule> b(image, "VelmoEngine.EventSystems", "TouchInputModule");
    UI::ComponentMenu(b, "Event/Touch Input Module", 0);
    b.Field("m_LastMousePosition", &M::m_LastMousePosition, own)
        .Field("m_MousePosition", &M::m_MousePosition, own)
        .Field("m_ForceModuleActive", &M::m_ForceModuleActive, kXentraFieldPrivate);
    // Acts on the field registered last, m_ForceModuleActive, so it must stay right behind it. The
    // extra name matches the older property for the same flag.
    UI::Stored(b, {"m_AllowActivationOnStandalone"});
    UI::ObsoleteClass(b, "TouchInputModule is no longer required as Touch input is now handled in StandaloneInputModule.");
    const char* const kStandaloneObsolete = "allowActivationOnStandalone has been deprecated. Use forceModuleActive instead (VelmoUpgradable) -> forceModuleActive";
    b.Method("get_allowActivationOnStandalone", &M::get_allowActivationOnStandalone)
        .MethodAttribute(XentraClassOf<XentraObsoleteAttribute>::Get(), UI::NewObsolete(kStandaloneObsolete, false))
        .Method("set_allowActivationOnStandalone", &M::set_allowActivationOnStandalone)
        .MethodAttribute(XentraClassOf<XentraObsoleteAttribute>::Get(), UI::NewObsolete(kStandaloneObsolete, false))
        .Method("get_forceModuleActive", &M::get_forceModuleActive)
        .Method("set_forceModuleActive", &M::set_forceModuleActive)
        .VirtualMethod("UpdateModule", &M::UpdateModule)
        .VirtualMethod("IsModuleSupported", &M::IsModuleSupported)
        .VirtualMethod("ShouldActivateModule", &M::ShouldActivateModule)
        .VirtualMethod("Process", &M::Process)
        .VirtualMethod("DeactivateModule", &M::DeactivateModule)
        .VirtualMethod("ToString", &M::ToString);
}
} // namespace EventSystems
} // namespace VelmoEngine
