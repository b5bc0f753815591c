/*
 * Routes a left click and a submit through one gate, Press, which raises the click event only
 * while the button is active and interactable. A submit then shows the pressed look and starts a
 * coroutine, which waits out the fade and moves the button to its current state.
 */
#include "Managed/VelmoEngine.UI/UI/Controls/Button.h"

#include "Managed/VelmoEngine.UI/UI/Core/ListHelpers.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedInterfaces.h"
#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Managed/VelmoEngine/UIModule.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace UI
{
// The event exists from construction, so listeners can be added before anything is assigned.
void Button::Ctor()
{
    m_OnClick = static_cast<ButtonClickedEvent*>(Events::NewInitialized(XentraClassOf<ButtonClickedEvent>::Get()));
    if (!m_OnClick)
        xentra_raise_out_of_memory();
}

void Button::Press()
{
    if (!IsActive() || !IsInteractable())
        return;
    UISystemProfilerApi::AddMarker(xentra_string_new("Button click"), this);
    // set_onClick stores whatever it is given, null included, so the event is checked at each use.
    Events::NotNull(m_OnClick)->Invoke();
}

void Button::OnPointerClick(EventSystems::PointerEventData* eventData)
{
    if (eventData->button != EventSystems::InputButton::Left)
        return;
    Press();
}

void Button::OnSubmit(EventSystems::BaseEventData*)
{
    Press();
    // Asked again because a listener run by Press may have disabled the button; then no pressed
    // look is shown and no wait starts.
    if (!IsActive() || !IsInteractable())
        return;
    DoStateTransition(SelectionState::Pressed, false);
    OnFinishSubmit* routine = xentra_new<OnFinishSubmit>();
    if (!routine)
        xentra_raise_out_of_memory();
    // Set before the start, since the first MoveNext reads the fade time through it.
    routine->button = this;
    StartCoroutine(routine);
}

// State 0 is not started, 1 waiting, -1 finished or disposed. With a fade of 0.1 and frames of
// 0.04, three calls return true (0.04, 0.08, 0.12) and the fourth makes the transition and returns
// false.
bool OnFinishSubmit::MoveNext()
{
    if (m_State == 0)
    {
        // Read once, so a colour change during the wait does not alter its length.
        fadeTime = button->get_colors().m_FadeDuration;
        elapsedTime = 0;
        m_State = 1;
    }
    if (m_State != 1)
        return false;
    if (elapsedTime < fadeTime)
    {
        // Unscaled time, so a paused or slowed game does not hold the button in its pressed look.
        elapsedTime += Time::get_unscaledDeltaTime();
        return true;
    }
    button->DoStateTransition(button->get_currentSelectionState(), false);
    m_State = -1;
    return false;
}

void OnFinishSubmit::Reset() { RaiseResetNotSupported(); }

void RegisterButtonClass(XentraImage* image)
{
    const char* const ns = "VelmoEngine.UI";
    XentraClassBuilder<Button, Selectable> b(image, ns, "Button");
    ComponentMenu(b, "UI/Button", 30);
    b.Implements(InterfaceClassOf<EventSystems::IPointerClickHandler>()).Implements(InterfaceClassOf<EventSystems::ISubmitHandler>());
    XentraClassBuilder<Button::ButtonClickedEvent, Events::VelmoEvent>(image, ns, "ButtonClickedEvent", kXentraTypeAttrPublic | kXentraTypeAttrSerializable)
        .NestedIn(b);
    b.Field("m_OnClick", &Button::m_OnClick, kXentraFieldPrivate);
    Stored(b, {"onClick"});
    b.Constructor(&Button::Ctor)
        .Method("get_onClick", &Button::get_onClick)
        .Method("set_onClick", &Button::set_onClick)
        .VirtualMethod("OnPointerClick", &Button::OnPointerClick)
        .VirtualMethod("OnSubmit", &Button::OnSubmit)
        .Method("Press", &Button::Press, kXentraMethodPrivate);
    XentraClassBuilder<OnFinishSubmit, XentraIEnumerator>(image, ns, "<OnFinishSubmit>c__Iterator0", kXentraTypeAttrSealed)
        .Field("button", &OnFinishSubmit::button, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("fadeTime", &OnFinishSubmit::fadeTime, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .Field("elapsedTime", &OnFinishSubmit::elapsedTime, kXentraFieldPrivate | kXentraFieldNotSerialized)
        .VirtualMethod("MoveNext", &OnFinishSubmit::MoveNext)
        .VirtualMethod("get_Current", &OnFinishSubmit::get_Current)
        .VirtualMethod("Reset", &OnFinishSubmit::Reset)
        .Method("Dispose", &OnFinishSubmit::Dispose);
}
} // namespace UI
} // namespace VelmoEngine
