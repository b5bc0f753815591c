/*
 * Turns touches and mouse readings into pointer event data and sends press, move, drag, click and
 * drop events from it. m_PointerData holds one entry per pointer id between frames, because
 * deltas, click counts and drags are measured against earlier values. For touches, ProcessTouches
 * runs the whole path: refresh the entry and its raycast, press or release, then move and drag, or
 * remove the entry once the finger is up. For the mouse, three entries are refreshed from a single
 * raycast and returned with their button states in the shared m_MouseState. The refresh must come
 * first, since the later steps read its position and raycast.
 */
#include "Managed/VelmoEngine.UI/EventSystems/PointerInputModule.h"

#include <string>

#include "Managed/VelmoEngine.UI/EventSystems/EventSystem.h"
#include "Managed/VelmoEngine.UI/EventSystems/ExecuteEvents.h"
#include "Managed/VelmoEngine.UI/UI/Core/ManagedText.h"
#include "Managed/VelmoEngine/Display.h"
#include "Managed/VelmoEngine/Events.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Platform/Xentra/XentraClass.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace EventSystems
{
namespace
{
namespace pointer_input_module_local
{
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace pointer_input_module_local
bool CursorLocked() { return Cursor::get_lockState() == CursorLockMode::Locked; }
} // namespace

MouseState* MouseState::New()
{
    MouseState* state = xentra_new<MouseState>();
    // The list is made only if the state was, so the single check below covers both allocations.
    XentraList* tracked = state ? xentra_list_new(xentra_list_class_get(XentraClassOf<ButtonState>::Get()), 0) : nullptr;
    if (!tracked)
        xentra_raise_out_of_memory();
    state->m_TrackedButtons = XentraListRef<ButtonState*>{tracked};
    return state;
}

bool MouseState::AnyPressesThisFrame()
{
    // Stops at the first button that reports a press; with no tracked buttons the answer is false.
    for (int32_t i = 0; i < m_TrackedButtons.Count(); ++i)
        if (m_TrackedButtons.At(i)->m_EventData->PressedThisFrame())
            return true;
    return false;
}

bool MouseState::AnyReleasesThisFrame()
{
    for (int32_t i = 0; i < m_TrackedButtons.Count(); ++i)
        if (m_TrackedButtons.At(i)->m_EventData->ReleasedThisFrame())
            return true;
    return false;
}

// Finds the entry for a button or adds one, so a button never has two entries. A new entry gets
// its event data before it joins the list, which lets the scans above and SetButtonState use
// m_EventData without a null check.
ButtonState* MouseState::GetButtonState(InputButton button)
{
    for (int32_t i = 0; i < m_TrackedButtons.Count(); ++i)
        if (m_TrackedButtons.At(i)->m_Button == button)
            return m_TrackedButtons.At(i);
    ButtonState* state = xentra_new<ButtonState>();
    MouseButtonEventData* data = xentra_new<MouseButtonEventData>();
    if (!state || !data)
        xentra_raise_out_of_memory();
    state->m_Button = button;
    state->m_EventData = data;
    if (!m_TrackedButtons.Add(state))
        xentra_raise_out_of_memory();
    return state;
}

void MouseState::SetButtonState(InputButton button, FramePressState stateForMouseButton, PointerEventData* data)
{
    // The entry is updated in place, so a ButtonState obtained earlier shows the new values too.
    ButtonState* toModify = GetButtonState(button);
    toModify->m_EventData->buttonState = stateForMouseButton;
    toModify->m_EventData->buttonData = data;
}

// After the base's constructor, which the runtime runs first.
void PointerInputModule::Ctor() { m_MouseState = MouseState::New(); }

// Returns true only when an entry was made by this call. False covers both an entry that was
// already there and, with create off, a missing one, so callers tell those apart by whether data
// is null.
bool PointerInputModule::GetPointerData(int32_t id, PointerEventData** data, bool create)
{
    auto found = m_PointerData.find(id);
    if (found != m_PointerData.end() || !create)
    {
        *data = found != m_PointerData.end() ? found->second : nullptr;
        return false;
    }
    PointerEventData* made = PointerEventData::New(get_eventSystem());
    // The id in the data must match its key in the map, because RemovePointerData erases by this
    // id.
    made->pointerId = id;
    m_PointerData[id] = made;
    *data = made;
    return true;
}

PointerEventData* PointerInputModule::GetLastPointerEventData(int32_t id)
{
    PointerEventData* data = nullptr;
    // The return value is of no use here: with create off it is always false, and data is null for
    // an unknown id.
    GetPointerData(id, &data, false);
    return data;
}

// Erasing an id that is not in the map does nothing. The next lookup that may create then makes a
// fresh entry, which GetTouchPointerEventData treats as a press.
void PointerInputModule::RemovePointerData(PointerEventData* data) { m_PointerData.erase(Events::NotNull(data)->pointerId); }

// Needs the position to be set already, as the raycast starts from it. The first hit is taken by
// value before the list is emptied.
void PointerInputModule::RaycastInto(PointerEventData* data)
{
    get_eventSystem()->RaycastAll(data, m_RaycastResultCache);
    data->pointerCurrentRaycast = FindFirstRaycast(m_RaycastResultCache);
    XentraList* raw = m_RaycastResultCache.Get();
    // Empties the list in place and leaves its storage for the next raycast. The version is raised
    // by hand because the size is changed without going through the list's own methods.
    raw->size = 0;
    ++raw->version;
}

// Refreshes the entry for one finger. A finger with no entry yet counts as pressed whatever its
// phase, so a touch first seen while moving still gets its press. Pressed and released can both be
// true, for instance for a finger first seen in its Ended phase.
PointerEventData* PointerInputModule::GetTouchPointerEventData(Touch input, bool* pressed, bool* released)
{
    PointerEventData* data = nullptr;
    const bool created = GetPointerData(input.get_fingerId(), &data, true);
    data->Reset();
    *pressed = created || input.m_Phase == TouchPhase::Began;
    *released = input.m_Phase == TouchPhase::Canceled || input.m_Phase == TouchPhase::Ended;
    if (created)
        data->position = input.get_position();
    // The delta must be worked out before the position is overwritten below. A move from (100, 50)
    // to (104, 47) gives (4, -3); a press has no earlier point to measure from and gets zero.
    if (*pressed)
        data->delta = Vector2{0, 0};
    else
        data->delta = Vector2{input.get_position().x - data->position.x, input.get_position().y - data->position.y};
    data->position = input.get_position();
    data->button = InputButton::Left;
    RaycastInto(data);
    return data;
}

// Copies where the pointer is and what it is over, but nothing about presses, clicks or drags,
// which each button keeps for itself. The button field is not copied either, so the caller sets it
// afterwards.
void PointerInputModule::CopyFromTo(PointerEventData* from, PointerEventData* to)
{
    Events::NotNull(from);
    Events::NotNull(to);
    to->position = from->position;
    to->delta = from->delta;
    to->scrollDelta = from->scrollDelta;
    to->pointerCurrentRaycast = from->pointerCurrentRaycast;
    to->pointerEnter = from->pointerEnter;
}

FramePressState PointerInputModule::StateForMouseButton(int32_t buttonId)
{
    const bool pressed = get_input()->GetMouseButtonDown(buttonId);
    const bool released = get_input()->GetMouseButtonUp(buttonId);
    // Both flags can be set when a click fits within one frame. This case is tested first, as
    // either test below would lose the other half of the click.
    if (pressed && released)
        return FramePressState::PressedAndReleased;
    if (pressed)
        return FramePressState::Pressed;
    if (released)
        return FramePressState::Released;
    return FramePressState::NotChanged;
}

// The id argument is ignored: the same three mouse entries are refreshed whatever is passed. The
// left entry is worked out in full and serves as the source for the other two.
MouseState* PointerInputModule::GetMousePointerEventDataWithId(int32_t)
{
    PointerEventData* leftData = nullptr;
    const bool created = GetPointerData(kMouseLeftId, &leftData, true);
    leftData->Reset();
    // Starting a new entry at the current position makes its first delta zero. Otherwise a mouse
    // first seen at (300, 200) would seem to have moved there from the entry's initial position.
    if (created)
        leftData->position = get_input()->get_mousePosition();
    const Vector2 pos = get_input()->get_mousePosition();
    // A locked cursor has no meaningful place on the screen, so it gets a fixed position of (-1,
    // -1) and no movement.
    if (CursorLocked())
    {
        leftData->position = Vector2{-1.0f, -1.0f};
        leftData->delta = Vector2{0, 0};
    }
    else
    {
        leftData->delta = Vector2{pos.x - leftData->position.x, pos.y - leftData->position.y};
        leftData->position = pos;
    }
    leftData->scrollDelta = get_input()->get_mouseScrollDelta();
    leftData->button = InputButton::Left;
    // Runs before the copies below, so that one raycast serves all three buttons.
    RaycastInto(leftData);

    PointerEventData* rightData = nullptr;
    GetPointerData(kMouseRightId, &rightData, true);
    CopyFromTo(leftData, rightData);
    rightData->button = InputButton::Right;
    PointerEventData* middleData = nullptr;
    GetPointerData(kMouseMiddleId, &middleData, true);
    CopyFromTo(leftData, middleData);
    middleData->button = InputButton::Middle;

    // Engine button numbers 0, 1 and 2 are left, right and middle. Every call writes into the same
    // MouseState, so the returned object holds the values of the latest call, not a snapshot.
    m_MouseState->SetButtonState(InputButton::Left, StateForMouseButton(0), leftData);
    m_MouseState->SetButtonState(InputButton::Right, StateForMouseButton(1), rightData);
    m_MouseState->SetButtonState(InputButton::Middle, StateForMouseButton(2), middleData);
    return m_MouseState;
}

bool PointerInputModule::ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold, bool useDragThreshold)
{
    if (!useDragThreshold)
        return true;
    const float dx = pressPos.x - currentPos.x;
    const float dy = pressPos.y - currentPos.y;
    // Compares squares to avoid a square root. With a threshold of 10, a move of 6 by 8 gives 36 +
    // 64 = 100, which just reaches 100 and starts the drag.
    return dx * dx + dy * dy >= threshold * threshold;
}

void PointerInputModule::ProcessMove(PointerEventData* pointerEvent)
{
    // While the cursor is locked the enter target is null, so no object counts as newly entered.
    GameObject* targetGO = CursorLocked() ? nullptr : pointerEvent->pointerCurrentRaycast.m_GameObject;
    HandlePointerExitAndEnter(pointerEvent, targetGO);
}

void PointerInputModule::ProcessDrag(PointerEventData* pointerEvent)
{
    // Nothing is sent unless the pointer moved, so holding still during a drag gives no drag
    // events. pointerDrag was chosen by Press.
    if (!pointerEvent->IsPointerMoving() || CursorLocked() || !pointer_input_module_local::Alive(pointerEvent->pointerDrag))
        return;
    if (!pointerEvent->dragging &&
        ShouldStartDrag(pointerEvent->pressPosition, pointerEvent->position, static_cast<float>(get_eventSystem()->get_pixelDragThreshold()),
                        pointerEvent->useDragThreshold))
    {
        ExecuteEvents::Execute<IBeginDragHandler>(pointerEvent->pointerDrag, pointerEvent, &ExecuteEvents::beginDragHandler);
        // Set after the begin event, so that event is sent once per drag, and handlers of it still
        // see dragging as false.
        pointerEvent->dragging = true;
    }
    if (pointerEvent->dragging)
    {
        // When the drag belongs to another object than the press, the pressed object gets its
        // pointer up now and the click is called off. If both are the same object the press stays,
        // and Release can still send it a click.
        if (pointerEvent->get_pointerPress() != pointerEvent->pointerDrag)
        {
            ExecuteEvents::Execute<IPointerUpHandler>(pointerEvent->get_pointerPress(), pointerEvent, &ExecuteEvents::pointerUpHandler);
            pointerEvent->eligibleForClick = false;
            pointerEvent->set_pointerPress(nullptr);
            pointerEvent->rawPointerPress = nullptr;
        }
        ExecuteEvents::Execute<IDragHandler>(pointerEvent->pointerDrag, pointerEvent, &ExecuteEvents::dragHandler);
    }
}

bool PointerInputModule::IsPointerOverGameObject(int32_t pointerId)
{
    // False for an id that has no entry, as well as for a pointer that is over nothing alive.
    PointerEventData* lastPointer = GetLastPointerEventData(pointerId);
    return lastPointer != nullptr && pointer_input_module_local::Alive(lastPointer->pointerEnter);
}

void PointerInputModule::ClearSelection()
{
    // Fetched before any exit handler runs, while the selection is changed last, once all pointers
    // have left their objects.
    BaseEventData* baseEventData = GetBaseEventData();
    // An exit handler may deactivate this module (by switching the event
    // system off), which clears again from inside this loop: the pointers
    // are taken out first, so each gets its exit once and the loop never
    // walks a map emptied under it.
    PointerMap pointers;
    pointers.swap(m_PointerData);
    for (auto& entry : pointers)
        HandlePointerExitAndEnter(entry.second, nullptr);
    // The loop walked the local copy, so this drops entries that handlers may have added to the
    // member map meanwhile.
    m_PointerData.clear();
    get_eventSystem()->SetSelectedGameObject(nullptr, baseEventData);
}

// Compares the select handler found for the object under the pointer with the current selection.
// Pressing inside the selected object keeps the selection; anything else clears it. The new object
// is not selected here.
void PointerInputModule::DeselectIfSelectionChanged(GameObject* currentOverGo, BaseEventData* pointerEvent)
{
    GameObject* selectHandlerGO = ExecuteEvents::GetEventHandler<ISelectHandler>(currentOverGo);
    if (Object::op_Inequality(selectHandlerGO, get_eventSystem()->get_currentSelectedGameObject()))
        get_eventSystem()->SetSelectedGameObject(nullptr, pointerEvent);
}

XentraString* PointerInputModule::ToString()
{
    std::string text = "<b>Pointer Input Module of type: </b>" + std::string(GetClass()->GetFullName().c_str()) + "\n\n";
    for (auto& entry : m_PointerData)
    {
        if (entry.second == nullptr)
            continue;
        text += "<B>Pointer:</b> " + std::to_string(entry.first) + "\n" + UI::Utf8(entry.second->ToString()) + "\n";
    }
    return xentra_string_new(text.c_str());
}

// Handles each touch in full before the next. The result tells whether there are any touches at
// all, so touches skipped for their type count as well.
bool PointerInputModule::ProcessTouches()
{
    // The count is read again on each pass, because handlers run in between.
    for (int32_t i = 0; i < get_input()->get_touchCount(); ++i)
    {
        Touch touch = get_input()->GetTouch(i);
        if (touch.get_type() == static_cast<TouchType>(1))
            continue;
        bool pressed = false;
        bool released = false;
        PointerEventData* pointer = GetTouchPointerEventData(touch, &pressed, &released);
        // Press comes before move and drag, which need the press position and drag target it
        // records. A released finger gets neither of these, and its entry is removed.
        ProcessTouchPress(pointer, pressed, released);
        if (!released)
        {
            ProcessMove(pointer);
            ProcessDrag(pointer);
        }
        else
            RemovePointerData(pointer);
    }
    return get_input()->get_touchCount() > 0;
}

// Records where and on what the press began, then sends the down event. The fields are reset
// before any handler runs, so handlers see the new press and not the previous one.
void PointerInputModule::Press(PointerEventData* pointerEvent, GameObject* currentOverGo, bool enter)
{
    pointerEvent->eligibleForClick = true;
    pointerEvent->delta = Vector2{0, 0};
    pointerEvent->dragging = false;
    pointerEvent->useDragThreshold = true;
    // ShouldStartDrag measures from this point.
    pointerEvent->pressPosition = pointerEvent->position;
    pointerEvent->pointerPressRaycast = pointerEvent->pointerCurrentRaycast;
    DeselectIfSelectionChanged(currentOverGo, pointerEvent);
    // A finger has no hover before it lands, so the enter event must be sent here, ahead of
    // pointer down.
    if (enter && pointerEvent->pointerEnter != currentOverGo)
    {
        HandlePointerExitAndEnter(pointerEvent, currentOverGo);
        pointerEvent->pointerEnter = currentOverGo;
    }
    GameObject* newPressed = ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(currentOverGo, pointerEvent, &ExecuteEvents::pointerDownHandler);
    // If nothing handles pointer down, the click handler becomes the pressed object. Release
    // compares the press with the click handler, so an object that handles just clicks can still
    // be clicked.
    if (!pointer_input_module_local::Alive(newPressed))
        newPressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(currentOverGo);
    // Unscaled time keeps double clicks working when the game's time is slowed or paused.
    const float time = Time::get_unscaledTime();
    if (Object::op_Equality(newPressed, pointerEvent->lastPress))
    {
        const float diffTime = time - pointerEvent->clickTime;
        // Counts presses of the same object less than 0.3 seconds apart, each measured from the
        // one before. Presses at 10.0, 10.2 and 10.4 count 1, 2 and 3; one at 11.0 starts again at
        // 1.
        pointerEvent->clickCount = diffTime < 0.3f ? pointerEvent->clickCount + 1 : 1;
    }
    else
        pointerEvent->clickCount = 1;
    pointerEvent->set_pointerPress(newPressed);
    pointerEvent->rawPointerPress = currentOverGo;
    pointerEvent->clickTime = time;
    pointerEvent->pointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(currentOverGo);
    // Sent at press time, before it is known whether a drag will follow. useDragThreshold was set
    // earlier in this method, so a handler's change to it lasts until ProcessDrag reads it.
    if (pointer_input_module_local::Alive(pointerEvent->pointerDrag))
        ExecuteEvents::Execute<IInitializePotentialDragHandler>(pointerEvent->pointerDrag, pointerEvent, &ExecuteEvents::initializePotentialDrag);
}

// Ends a press in a fixed order: pointer up, then click or drop, then end drag. The press and drag
// fields are cleared only after the events that read them.
void PointerInputModule::Release(PointerEventData* pointerEvent, GameObject* currentOverGo)
{
    ExecuteEvents::Execute<IPointerUpHandler>(pointerEvent->get_pointerPress(), pointerEvent, &ExecuteEvents::pointerUpHandler);
    GameObject* pointerUpHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(currentOverGo);
    // A click needs the pointer to be released over the same click handler that was pressed. Drop
    // is tried only when there is no click, so one release never sends both.
    if (Object::op_Equality(pointerEvent->get_pointerPress(), pointerUpHandler) && pointerEvent->eligibleForClick)
        ExecuteEvents::Execute<IPointerClickHandler>(pointerEvent->get_pointerPress(), pointerEvent, &ExecuteEvents::pointerClickHandler);
    else if (pointer_input_module_local::Alive(pointerEvent->pointerDrag) && pointerEvent->dragging)
        ExecuteEvents::ExecuteHierarchy<IDropHandler>(currentOverGo, pointerEvent, &ExecuteEvents::dropHandler);
    pointerEvent->eligibleForClick = false;
    pointerEvent->set_pointerPress(nullptr);
    pointerEvent->rawPointerPress = nullptr;
    // The drop target has been told by now, and dragging is still true while the end event runs.
    // Clearing both fields afterwards keeps a later move from continuing this drag.
    if (pointer_input_module_local::Alive(pointerEvent->pointerDrag) && pointerEvent->dragging)
        ExecuteEvents::Execute<IEndDragHandler>(pointerEvent->pointerDrag, pointerEvent, &ExecuteEvents::endDragHandler);
    pointerEvent->dragging = false;
    pointerEvent->pointerDrag = nullptr;
}

void PointerInputModule::ProcessTouchPress(PointerEventData* pointerEvent, bool pressed, bool released)
{
    GameObject* currentOverGo = pointerEvent->pointerCurrentRaycast.m_GameObject;
    // Two separate tests, not an either-or, so a touch that is both pressed and released in one
    // frame gets a full press and release in that order.
    if (pressed)
        Press(pointerEvent, currentOverGo, true);
    if (released)
    {
        Release(pointerEvent, currentOverGo);
        // A lifted finger hovers over nothing, so the exit event is sent here; ProcessTouches
        // skips the move step for released touches.
        ExecuteEvents::ExecuteHierarchy<IPointerExitHandler>(pointerEvent->pointerEnter, pointerEvent, &ExecuteEvents::pointerExitHandler);
        pointerEvent->pointerEnter = nullptr;
    }
}

void RegisterPointerInputModuleClasses(XentraImage* image)
{
    const char* const ns = "VelmoEngine.EventSystems";
    const uint16_t pub = kXentraFieldPublic | kXentraFieldNotSerialized;
    const uint16_t own = kXentraFieldPrivate | kXentraFieldNotSerialized;
    // Created first because the three helper classes below are nested in it; its own members are
    // added last.
    XentraClassBuilder<PointerInputModule, BaseInputModule> module(image, ns, "PointerInputModule", kXentraTypeAttrPublic | kXentraTypeAttrAbstract);
    XentraClassBuilder<MouseButtonEventData, XentraObject>(image, ns, "MouseButtonEventData")
        .NestedIn(module)
        .Field("buttonState", &MouseButtonEventData::buttonState, pub)
        .Field("buttonData", &MouseButtonEventData::buttonData, pub)
        .Method("PressedThisFrame", &MouseButtonEventData::PressedThisFrame)
        .Method("ReleasedThisFrame", &MouseButtonEventData::ReleasedThisFrame);
    XentraClassBuilder<ButtonState, XentraObject>(image, ns, "ButtonState")
        .NestedIn(module)
        .Field("m_Button", &ButtonState::m_Button, own)
        .Field("m_EventData", &ButtonState::m_EventData, own);
    XentraClassBuilder<MouseState, XentraObject>(image, ns, "MouseState")
        .NestedIn(module)
        .Field("m_TrackedButtons", &MouseState::m_TrackedButtons, own)
        .Method("AnyPressesThisFrame", &MouseState::AnyPressesThisFrame)
        .Method("AnyReleasesThisFrame", &MouseState::AnyReleasesThisFrame)
        .Method("GetButtonState", &MouseState::GetButtonState)
        .Method("SetButtonState", &MouseState::SetButtonState);
    // GetMousePointerEventData is registered twice under one name. The cast picks the overload
    // without arguments, and the one that takes an id has a C++ name of its own.
    module.Field("m_MouseState", &PointerInputModule::m_MouseState, own)
        .Constructor(&PointerInputModule::Ctor)
        .Method("GetPointerData", &PointerInputModule::GetPointerData)
        .Method("GetTouchPointerEventData", &PointerInputModule::GetTouchPointerEventData)
        .Method("GetLastPointerEventData", &PointerInputModule::GetLastPointerEventData)
        .Method("RemovePointerData", &PointerInputModule::RemovePointerData)
        .Method("CopyFromTo", &PointerInputModule::CopyFromTo)
        .Method("StateForMouseButton", &PointerInputModule::StateForMouseButton)
        .VirtualMethod("GetMousePointerEventData", static_cast<MouseState* (PointerInputModule::*)()>(&PointerInputModule::GetMousePointerEventData))
        .VirtualMethod("GetMousePointerEventData", &PointerInputModule::GetMousePointerEventDataWithId)
        .VirtualMethod("ProcessMove", &PointerInputModule::ProcessMove)
        .VirtualMethod("ProcessDrag", &PointerInputModule::ProcessDrag)
        .Method("ShouldStartDrag", &PointerInputModule::ShouldStartDrag)
        .VirtualMethod("IsPointerOverGameObject", &PointerInputModule::IsPointerOverGameObject)
        .Method("ClearSelection", &PointerInputModule::ClearSelection)
        .Method("DeselectIfSelectionChanged", &PointerInputModule::DeselectIfSelectionChanged)
        .VirtualMethod("ToString", &PointerInputModule::ToString);
}
} // namespace EventSystems
} // namespace VelmoEngine
