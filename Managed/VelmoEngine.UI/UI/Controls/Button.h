#pragma once
// A selectable that raises its click event on a left click or a submit; a
// submitted button shows its pressed look for its fade, then its state.

#include <cstdint>

#include "Managed/VelmoEngine.UI/UI/Controls/Selectable.h"
#include "Managed/VelmoEngine/Events.h"

namespace VelmoEngine
{
namespace UI
{
class Button : public Selectable, public EventSystems::IPointerClickHandler, public EventSystems::ISubmitHandler
{
public:
    class ButtonClickedEvent : public Events::VelmoEvent
    {
    };

    ButtonClickedEvent* m_OnClick = nullptr;

    void Ctor();
    ButtonClickedEvent* get_onClick() { return m_OnClick; }
    void set_onClick(ButtonClickedEvent* value) { m_OnClick = value; }
    void OnPointerClick(EventSystems::PointerEventData* eventData) override;
    void OnSubmit(EventSystems::BaseEventData* eventData) override;
    void Press();
};

// The submitted look's wait, then the transition to the state of the moment.
class OnFinishSubmit : public XentraIEnumerator
{
public:
    Button* button = nullptr;
    float fadeTime = 0;
    float elapsedTime = 0;
    int32_t m_State = 0;

    bool MoveNext() override;
    XentraObject* get_Current() override { return nullptr; }
    void Reset() override;
    void Dispose() { m_State = -1; }
};

void RegisterButtonClass(XentraImage* image);
} // namespace UI
} // namespace VelmoEngine
