/*
 * Polls the input object and turns what it finds into handler calls on UI objects. UpdateModule
 * samples the mouse position that ShouldActivateModule compares, ActivateModule picks a selection,
 * and Process then works on that selection and on the pointers. The update and move senders report
 * whether the event data was used, and Process lets a used event hold back the later navigation
 * senders. Pointer work goes through inherited helpers: ProcessMouseEvent fetches the button
 * states once and ProcessMousePress applies press and release to each button. The last function
 * describes the class, its fields and its methods to the runtime.
 */
#include "Managed/VelmoEngine.UI/EventSystems/StandaloneInputModule.h"

#include "Managed/VelmoEngine.UI/EventSystems/EventSystem.h"
#include "Managed/VelmoEngine.UI/EventSystems/ExecuteEvents.h"
#include "Managed/VelmoEngine.UI/UI/Core/StoredFields.h"
#include "Managed/VelmoEngine/GameObject.h"
#include "Managed/VelmoEngine/Mathf.h"
#include "Managed/VelmoEngine/TimeAndScreen.h"
#include "Platform/Xentra/XentraRegistration.h"
#include "Platform/Xentra/XentraRuntime.h"

namespace VelmoEngine
{
namespace EventSystems
{
namespace
{
namespace standalone_input_module_local
{
// Uses the engine's own object-to-bool conversion instead of a plain pointer comparison, so the
// selection tests below follow the engine's idea of an existing object.
bool Alive(Object* o) { return Object::op_Implicit(o); }
} // namespace standalone_input_module_local
// Squared length avoids a square root; the callers only need to know whether the vector is zero.
float SqrMagnitude(Vector2 v) { return v.x * v.x + v.y * v.y; }
} // namespace

// The input manager's default axis and button names.
void StandaloneInputModule::Ctor()
{
    // The field initialisers leave these four strings null, and the input queries below pass them
    // straight on, so this has to run before the module is polled. They are starting values that
    // the setters can replace.
    m_HorizontalAxis = xentra_string_new("Horizontal");
    m_VerticalAxis = xentra_string_new("Vertical");
    m_SubmitButton = xentra_string_new("Submit");
    m_CancelButton = xentra_string_new("Cancel");
}

// Focus matters only for family values 1 to 3. For any other value the && stops early, so the
// event system is not asked and input is handled even without focus.
bool StandaloneInputModule::ShouldIgnoreEventsOnNoFocus()
{
    const int32_t family = SystemInfo::get_operatingSystemFamily();
    return (family == 1 || family == 2 || family == 3) && !get_eventSystem()->get_isFocused();
}

void StandaloneInputModule::UpdateModule()
{
    if (ShouldIgnoreEventsOnNoFocus())
        return;
    // The old position must be saved before the new one is read; swapped, the two would always be
    // equal and mouse movement could never activate the module.
    m_LastMousePosition = m_MousePosition;
    m_MousePosition = get_input()->get_mousePosition();
}

bool StandaloneInputModule::IsModuleSupported()
{
    return m_ForceModuleActive || get_input()->get_mousePresent() || get_input()->get_touchSupported();
}

bool StandaloneInputModule::ShouldActivateModule()
{
    // The base class has a veto: when it refuses, not even m_ForceModuleActive can activate the
    // module.
    if (!BaseInputModule::ShouldActivateModule())
        return false;
    bool shouldActivate = m_ForceModuleActive;
    // The |= chain does not short-circuit, so each input is queried even after one has already
    // said yes. One positive answer is enough.
    shouldActivate |= get_input()->GetButtonDown(m_SubmitButton);
    shouldActivate |= get_input()->GetButtonDown(m_CancelButton);
    shouldActivate |= !Mathf::Approximately(get_input()->GetAxisRaw(m_HorizontalAxis), 0.0f);
    shouldActivate |= !Mathf::Approximately(get_input()->GetAxisRaw(m_VerticalAxis), 0.0f);
    // Movement since the previous UpdateModule: from (100, 50) to (103, 54) gives (3, 4), squared
    // length 25, which activates. A resting mouse gives exactly 0 and does not.
    const Vector2 moved{m_MousePosition.x - m_LastMousePosition.x, m_MousePosition.y - m_LastMousePosition.y};
    shouldActivate |= SqrMagnitude(moved) > 0.0f;
    shouldActivate |= get_input()->GetMouseButtonDown(0);
    shouldActivate |= get_input()->get_touchCount() > 0;
    return shouldActivate;
}

void StandaloneInputModule::ActivateModule()
{
    if (ShouldIgnoreEventsOnNoFocus())
        return;
    BaseInputModule::ActivateModule();
    // Both positions start equal, so the distance the mouse travelled before activation does not
    // count as movement.
    m_MousePosition = get_input()->get_mousePosition();
    m_LastMousePosition = m_MousePosition;
    // An existing selection is kept; the event system's first selected object is the fallback when
    // there is none alive.
    GameObject* toSelect = get_eventSystem()->get_currentSelectedGameObject();
    if (!standalone_input_module_local::Alive(toSelect))
        toSelect = get_eventSystem()->get_firstSelectedGameObject();
    get_eventSystem()->SetSelectedGameObject(toSelect, GetBaseEventData());
}

void StandaloneInputModule::DeactivateModule()
{
    BaseInputModule::DeactivateModule();
    // ClearSelection is inherited from the pointer module, so the selection does not outlive this
    // module's turn.
    ClearSelection();
}

void StandaloneInputModule::Process()
{
    if (ShouldIgnoreEventsOnNoFocus())
        return;
    // Sent even when navigation events are switched off. If a handler uses it, for example to
    // consume typed keys, neither move nor submit and cancel follow in this frame.
    bool usedEvent = SendUpdateEventToSelectedObject();
    if (get_eventSystem()->get_sendNavigationEvents())
    {
        if (!usedEvent)
            usedEvent |= SendMoveEventToSelectedObject();
        // Tested again because the move just sent may have been used; a used move holds back
        // submit and cancel.
        if (!usedEvent)
            SendSubmitEventToSelectedObject();
    }
    // The touch call comes first because it does the touch work as well as reporting whether there
    // was any. Mouse handling runs only when it returns false and a mouse is present.
    if (!ProcessTouchEvents() && get_input()->get_mousePresent())
        ProcessMouseEvent(0);
}

bool StandaloneInputModule::SendSubmitEventToSelectedObject()
{
    GameObject* selected = get_eventSystem()->get_currentSelectedGameObject();
    if (!standalone_input_module_local::Alive(selected))
        return false;
    // One data object serves both events, so the returned flag covers either. A used submit does
    // not stop cancel when both buttons go down in the same frame.
    BaseEventData* data = GetBaseEventData();
    if (get_input()->GetButtonDown(m_SubmitButton))
        ExecuteEvents::Execute<ISubmitHandler>(selected, data, &ExecuteEvents::submitHandler);
    if (get_input()->GetButtonDown(m_CancelButton))
        ExecuteEvents::Execute<ICancelHandler>(selected, data, &ExecuteEvents::cancelHandler);
    return data->get_used();
}

// On the frame an axis's button goes down its value snaps to a full step, so a raw 0.2 becomes 1
// and -0.2 becomes -1, while 0 stays 0. On other frames the raw value passes through.
Vector2 StandaloneInputModule::GetRawMoveVector()
{
    Vector2 move{get_input()->GetAxisRaw(m_HorizontalAxis), get_input()->GetAxisRaw(m_VerticalAxis)};
    if (get_input()->GetButtonDown(m_HorizontalAxis))
        move.x = move.x < 0 ? -1.0f : (move.x > 0 ? 1.0f : 0.0f);
    if (get_input()->GetButtonDown(m_VerticalAxis))
        move.y = move.y < 0 ? -1.0f : (move.y > 0 ? 1.0f : 0.0f);
    return move;
}

// Decides whether a held direction may step again. With the defaults, a press at time 1.0 sends at
// once and sets the count to 1; the next step waits until after 1.5, and with the count at 2 the
// later ones follow about 0.1 apart.
bool StandaloneInputModule::SendMoveEventToSelectedObject()
{
    const float time = Time::get_unscaledTime();
    const Vector2 movement = GetRawMoveVector();
    if (Mathf::Approximately(movement.x, 0.0f) && Mathf::Approximately(movement.y, 0.0f))
    {
        // Letting go ends the run, so the next press counts as a first step. The last vector and
        // time are kept.
        m_ConsecutiveMoveCount = 0;
        return false;
    }
    // A fresh press skips the timers, so quick tapping is not limited by the repeat rate.
    bool allow = get_input()->GetButtonDown(m_HorizontalAxis) || get_input()->GetButtonDown(m_VerticalAxis);
    // A positive dot product means less than 90 degrees between the moves. After (1, 0), a move of
    // (1, 1) gives 1 and is similar; (0, 1) gives 0 and counts as a new direction.
    const bool similarDir = movement.x * m_LastMoveVector.x + movement.y * m_LastMoveVector.y > 0;
    if (!allow)
    {
        // The long delay applies only between the first and second step in one direction. A
        // changed direction, or a later repeat, waits just one action interval.
        if (similarDir && m_ConsecutiveMoveCount == 1)
            allow = time > m_PrevActionTime + m_RepeatDelay;
        else
            allow = time > m_PrevActionTime + 1.0f / m_InputActionsPerSecond;
    }
    if (!allow)
        return false;
    AxisEventData* axisEventData = GetAxisEventData(movement.x, movement.y, 0.6f);
    if (axisEventData->moveDir != MoveDirection::None)
    {
        ExecuteEvents::Execute<IMoveHandler>(get_eventSystem()->get_currentSelectedGameObject(), axisEventData, &ExecuteEvents::moveHandler);
        // The count restarts before the increment, so the first step in a new direction ends at 1
        // and earns the long delay again.
        if (!similarDir)
            m_ConsecutiveMoveCount = 0;
        ++m_ConsecutiveMoveCount;
        // Time and vector are recorded only when a move was sent; a result of None leaves both
        // untouched and just resets the count.
        m_PrevActionTime = time;
        m_LastMoveVector = movement;
    }
    else
        m_ConsecutiveMoveCount = 0;
    return axisEventData->get_used();
}

bool StandaloneInputModule::SendUpdateEventToSelectedObject()
{
    GameObject* selected = get_eventSystem()->get_currentSelectedGameObject();
    if (!standalone_input_module_local::Alive(selected))
        return false;
    BaseEventData* data = GetBaseEventData();
    ExecuteEvents::Execute<IUpdateSelectedHandler>(selected, data, &ExecuteEvents::updateSelectedHandler);
    return data->get_used();
}

// Handles the buttons in the order left, right, middle, each with its own event data, so a press
// or drag on one does not disturb the others.
void StandaloneInputModule::ProcessMouseEvent(int32_t id)
{
    MouseState* mouseData = GetMousePointerEventDataWithId(id);
    MouseButtonEventData* leftButtonData = mouseData->GetButtonState(InputButton::Left)->m_EventData;
    // Taken from the raycast before any handler runs, so it names what was under the pointer at
    // the start of this pass.
    m_CurrentFocusedGameObject = leftButtonData->buttonData->pointerCurrentRaycast.m_GameObject;
    ProcessMousePress(leftButtonData);
    // Move runs for the left button's data alone, which gives one hover pass per frame for the
    // whole mouse, not one per button.
    ProcessMove(leftButtonData->buttonData);
    ProcessDrag(leftButtonData->buttonData);
    ProcessMousePress(mouseData->GetButtonState(InputButton::Right)->m_EventData);
    ProcessDrag(mouseData->GetButtonState(InputButton::Right)->m_EventData->buttonData);
    ProcessMousePress(mouseData->GetButtonState(InputButton::Middle)->m_EventData);
    ProcessDrag(mouseData->GetButtonState(InputButton::Middle)->m_EventData->buttonData);
    // Scroll is read from the left button's data too. The squared length catches either axis and
    // either sign: (0, -1) gives 1.
    if (!Mathf::Approximately(SqrMagnitude(leftButtonData->buttonData->scrollDelta), 0.0f))
    {
        // The lookup starts at the object under the pointer and finds the one that handles
        // scrolling; the event is then sent from there.
        GameObject* scrollHandler =
            ExecuteEvents::GetEventHandler<IScrollHandler>(leftButtonData->buttonData->pointerCurrentRaycast.m_GameObject);
        ExecuteEvents::ExecuteHierarchy<IScrollHandler>(scrollHandler, leftButtonData->buttonData, &ExecuteEvents::scrollHandler);
    }
}

void StandaloneInputModule::ProcessMousePress(MouseButtonEventData* data)
{
    PointerEventData* pointerEvent = data->buttonData;
    GameObject* currentOverGo = pointerEvent->pointerCurrentRaycast.m_GameObject;
    // Press and release are separate tests, not if and else: a button that went down and up within
    // one frame runs both, press first.
    if (data->PressedThisFrame())
        Press(pointerEvent, currentOverGo, false);
    if (data->ReleasedThisFrame())
    {
        Release(pointerEvent, currentOverGo);
        if (currentOverGo != pointerEvent->pointerEnter)
        {
            // Done in two calls, first with no target and then with the object now under the
            // pointer, so the enter is redone from nothing once the release is over.
            HandlePointerExitAndEnter(pointerEvent, nullptr);
            HandlePointerExitAndEnter(pointerEvent, currentOverGo);
        }
    }
}

void RegisterStandaloneInputModuleClass(XentraImage* image)
{
    const char* const ns = "VelmoEngine.EventSystems";
    // Working state of the running module: registered as private and left out of serialization,
    // unlike the settings further down.
    const uint16_t own = kXentraFieldPrivate | kXentraFieldNotSerialized;
    XentraClassBuilder<StandaloneInputModule, PointerInputModule> b(image, ns, "StandaloneInputModule");
    UI::ComponentMenu(b, "Event/Standalone Input Module", 0);
    const char* const kInputModeObsolete = "Mode is no longer needed on input module as it handles both mouse and keyboard simultaneously.";
    const char* const kMobileObsolete = "allowActivationOnMobileDevice has been deprecated. Use forceModuleActive instead (VelmoUpgradable) -> forceModuleActive";
    XentraClassBuilder<StandaloneInputModule::InputMode> inputMode(image, ns, "InputMode");
    UI::ObsoleteClass(inputMode, kInputModeObsolete);
    inputMode.NestedIn(b)
        .Value("Mouse", StandaloneInputModule::InputMode::Mouse)
        .Value("Buttons", StandaloneInputModule::InputMode::Buttons);
    b.Field("m_PrevActionTime", &StandaloneInputModule::m_PrevActionTime, own)
        .Field("m_LastMoveVector", &StandaloneInputModule::m_LastMoveVector, own)
        .Field("m_ConsecutiveMoveCount", &StandaloneInputModule::m_ConsecutiveMoveCount, own)
        .Field("m_LastMousePosition", &StandaloneInputModule::m_LastMousePosition, own)
        .Field("m_MousePosition", &StandaloneInputModule::m_MousePosition, own)
        .Field("m_CurrentFocusedGameObject", &StandaloneInputModule::m_CurrentFocusedGameObject, own)
        .Field("m_HorizontalAxis", &StandaloneInputModule::m_HorizontalAxis, kXentraFieldPrivate);
    // The call names no field, so it has to follow directly after the field it applies to. This is
    // why the chain is broken after each setting.
    UI::Stored(b);
    b.Field("m_VerticalAxis", &StandaloneInputModule::m_VerticalAxis, kXentraFieldPrivate);
    UI::Stored(b);
    b.Field("m_SubmitButton", &StandaloneInputModule::m_SubmitButton, kXentraFieldPrivate);
    UI::Stored(b);
    b.Field("m_CancelButton", &StandaloneInputModule::m_CancelButton, kXentraFieldPrivate);
    UI::Stored(b);
    b.Field("m_InputActionsPerSecond", &StandaloneInputModule::m_InputActionsPerSecond, kXentraFieldPrivate);
    UI::Stored(b);
    b.Field("m_RepeatDelay", &StandaloneInputModule::m_RepeatDelay, kXentraFieldPrivate);
    UI::Stored(b);
    b.Field("m_ForceModuleActive", &StandaloneInputModule::m_ForceModuleActive, kXentraFieldPrivate);
    // The extra name matches the older property that reads and writes this same flag.
    UI::Stored(b, {"m_AllowActivationOnMobileDevice"});
    // Each MethodAttribute belongs to the method registered just before it, so the pairs must stay
    // together when methods are added or moved.
    b.Constructor(&StandaloneInputModule::Ctor)
        .Method("get_inputMode", &StandaloneInputModule::get_inputMode)
        .MethodAttribute(XentraClassOf<XentraObsoleteAttribute>::Get(), UI::NewObsolete(kInputModeObsolete, false))
        .Method("get_allowActivationOnMobileDevice", &StandaloneInputModule::get_allowActivationOnMobileDevice)
        .MethodAttribute(XentraClassOf<XentraObsoleteAttribute>::Get(), UI::NewObsolete(kMobileObsolete, false))
        .Method("set_allowActivationOnMobileDevice", &StandaloneInputModule::set_allowActivationOnMobileDevice)
        .MethodAttribute(XentraClassOf<XentraObsoleteAttribute>::Get(), UI::NewObsolete(kMobileObsolete, false))
        .Method("get_forceModuleActive", &StandaloneInputModule::get_forceModuleActive)
        .Method("set_forceModuleActive", &StandaloneInputModule::set_forceModuleActive)
        .Method("get_inputActionsPerSecond", &StandaloneInputModule::get_inputActionsPerSecond)
        .Method("set_inputActionsPerSecond", &StandaloneInputModule::set_inputActionsPerSecond)
        .Method("get_repeatDelay", &StandaloneInputModule::get_repeatDelay)
        .Method("set_repeatDelay", &StandaloneInputModule::set_repeatDelay)
        .Method("get_horizontalAxis", &StandaloneInputModule::get_horizontalAxis)
        .Method("set_horizontalAxis", &StandaloneInputModule::set_horizontalAxis)
        .Method("get_verticalAxis", &StandaloneInputModule::get_verticalAxis)
        .Method("set_verticalAxis", &StandaloneInputModule::set_verticalAxis)
        .Method("get_submitButton", &StandaloneInputModule::get_submitButton)
        .Method("set_submitButton", &StandaloneInputModule::set_submitButton)
        .Method("get_cancelButton", &StandaloneInputModule::get_cancelButton)
        .Method("set_cancelButton", &StandaloneInputModule::set_cancelButton)
        .Method("GetCurrentFocusedGameObject", &StandaloneInputModule::GetCurrentFocusedGameObject);
}
} // namespace EventSystems
} // namespace VelmoEngine
