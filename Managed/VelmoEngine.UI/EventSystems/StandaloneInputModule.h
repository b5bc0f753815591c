/*
 * Declares the settings, which the accessors expose unchecked, and the working state that the
 * per-frame calls pass on to one another. The mouse position pair links UpdateModule to
 * ShouldActivateModule, and the time, vector and count of the last move link one
 * SendMoveEventToSelectedObject call to the next.
 */
#pragma once
// The input module for touch, mouse and navigation together: once per frame
// while current it sends update-selected, move, submit and cancel to the
// selection, then processes touches, or the mouse when there are none. It
// owns the press and release rules and the repeat timing of moves.

#include <cstdint>

#include "Managed/VelmoEngine.UI/EventSystems/PointerInputModule.h"

namespace VelmoEngine
{
namespace EventSystems
{
class StandaloneInputModule : public PointerInputModule
{
public:
    enum class InputMode : int32_t
    {
        Mouse = 0,
        Buttons = 1
    };

    // Unscaled time of the last move sent, so repeats keep their pace when game time is slowed or
    // paused.
    float m_PrevActionTime = 0.0f;
    Vector2 m_LastMoveVector = {0, 0};
    // Steps sent in the current direction; exactly 1 selects m_RepeatDelay as the next wait.
    int32_t m_ConsecutiveMoveCount = 0;
    Vector2 m_LastMousePosition = {0, 0};
    Vector2 m_MousePosition = {0, 0};
    // What the left button's raycast hit in the latest mouse pass. Touch handling in this class
    // does not update it.
    GameObject* m_CurrentFocusedGameObject = nullptr;
    XentraString* m_HorizontalAxis = nullptr;
    XentraString* m_VerticalAxis = nullptr;
    XentraString* m_SubmitButton = nullptr;
    XentraString* m_CancelButton = nullptr;
    // Used as a rate: 10 gives a wait of 1 / 10 = 0.1 seconds between repeats.
    float m_InputActionsPerSecond = 10.0f;
    // Seconds between the first and second step of a held direction.
    float m_RepeatDelay = 0.5f;
    bool m_ForceModuleActive = false;

    void Ctor();

    // Fixed answer: no field stands behind the mode.
    InputMode get_inputMode() { return InputMode::Mouse; }
    // Shares its flag with get_forceModuleActive, so setting either property changes both.
    bool get_allowActivationOnMobileDevice() { return m_ForceModuleActive; }
    void set_allowActivationOnMobileDevice(bool value) { m_ForceModuleActive = value; }
    bool get_forceModuleActive() { return m_ForceModuleActive; }
    void set_forceModuleActive(bool value) { m_ForceModuleActive = value; }
    float get_inputActionsPerSecond() { return m_InputActionsPerSecond; }
    void set_inputActionsPerSecond(float value) { m_InputActionsPerSecond = value; }
    float get_repeatDelay() { return m_RepeatDelay; }
    void set_repeatDelay(float value) { m_RepeatDelay = value; }
    XentraString* get_horizontalAxis() { return m_HorizontalAxis; }
    void set_horizontalAxis(XentraString* value) { m_HorizontalAxis = value; }
    XentraString* get_verticalAxis() { return m_VerticalAxis; }
    void set_verticalAxis(XentraString* value) { m_VerticalAxis = value; }
    XentraString* get_submitButton() { return m_SubmitButton; }
    void set_submitButton(XentraString* value) { m_SubmitButton = value; }
    XentraString* get_cancelButton() { return m_CancelButton; }
    void set_cancelButton(XentraString* value) { m_CancelButton = value; }

    void UpdateModule() override;
    bool IsModuleSupported() override;
    bool ShouldActivateModule() override;
    void ActivateModule() override;
    void DeactivateModule() override;
    void Process() override;
    GameObject* GetCurrentFocusedGameObject() { return m_CurrentFocusedGameObject; }

    bool ProcessTouchEvents() { return ProcessTouches(); }
    bool SendSubmitEventToSelectedObject();
    bool SendMoveEventToSelectedObject();
    bool SendUpdateEventToSelectedObject();
    void ProcessMouseEvent(int32_t id);
    void ProcessMousePress(MouseButtonEventData* data);

private:
    bool ShouldIgnoreEventsOnNoFocus();
    Vector2 GetRawMoveVector();
};

void RegisterStandaloneInputModuleClass(XentraImage* image);
} // namespace EventSystems
} // namespace VelmoEngine
