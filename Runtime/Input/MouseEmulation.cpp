/*
 * Presents touches as a mouse, both as input manager state and as GUI events.
 * UpdateMouseFromTouches first sets mouse keys from the number of active touches, then the pointer
 * from the touch positions, and finally queues move, drag and button events built from that state.
 * The static s_Mouse carries the previous frame's count, position and buttons, from which changes
 * are detected, so the update is meant to run once per frame.
 */
#include "Runtime/Input/MouseEmulation.h"

#include <cfloat>

#include "Runtime/Input/GUIEventQueue.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Utilities/ScreenManagerIPhone.h"

namespace
{
struct MouseEmulationState
{
    int previousActiveCount = 0;
    Vector2f previousPosition;
    bool buttonWasDown[2] = { false, false };
};
MouseEmulationState s_Mouse;

void PushEvent(const InputEventRecord& event)
{
    if (GUIEventQueue* queue = GetGUIEventQueue())
        queue->Push(event);
}

void SendMouseButtonEvent(int32_t display, int button, bool pressed)
{
    InputEventRecord event = MakeEventFromInputState(display);
    event.button = button;
    event.rawType = pressed ? kInputEventMouseDown : kInputEventMouseUp;
    PushEvent(event);
    if (!pressed)
    {
        // A release also moves the GUI's pointer out of every control.
        InputEventRecord away(display);
        away.rawType = kInputEventMouseUp;
        away.mousePosition = Vector2f(FLT_MAX, FLT_MAX);
        PushEvent(away);
    }
}

void SendMouseEvents(InputManager& input, int32_t display, const bool (&down)[3])
{
    const Vector2f& d = input.GetMouseDelta();
    const Vector2f& s = input.GetMouseScrollDelta();
    // The squared length is compared, which saves a root: 0.000001 stands for a movement of 0.001.
    if (d.x * d.x + d.y * d.y + s.x * s.x + s.y * s.y > 0.000001f)
    {
        InputEventRecord event = MakeEventFromInputState(display);
        event.rawType = kInputEventMouseMove;
        event.button = 0;
        // A drag needs the button down in this frame and the previous one, so the frame of the
        // press still sends a move. When both buttons are held, button 1 overrides 0.
        if (down[0] && s_Mouse.buttonWasDown[0])
            event.rawType = kInputEventMouseDrag;
        if (down[1] && s_Mouse.buttonWasDown[1])
        {
            event.rawType = kInputEventMouseDrag;
            event.button = 1;
        }
        PushEvent(event);
    }
    for (int b = 0; b < 2; ++b)
    {
        // Button events go out on changes only, after any movement of the same frame.
        if (down[b] != s_Mouse.buttonWasDown[b])
        {
            SendMouseButtonEvent(display, b, down[b]);
            s_Mouse.buttonWasDown[b] = down[b];
        }
    }
}
}

InputEventRecord MakeEventFromInputState(int32_t displayIndex)
{
    InputEventRecord event(displayIndex);
    InputManager* input = GetInputManagerPtr();
    if (input)
    {
        const Vector2f& p = input->GetMousePosition();
        // Input positions count y from the bottom, GUI events from the top: at height 1080, y 100
        // becomes 980.
        event.mousePosition = Vector2f(p.x, static_cast<float>(GetScreenManager().GetHeight()) - p.y);
        event.delta = input->GetMouseDelta();
    }
    event.pressure = 1.0f;
    event.clickCount = 1;
    const int active = GetActiveTouchCount();
    Touch touch;
    // The highest tap count among the active touches becomes the click count, with 1 as the
    // minimum.
    for (int i = 0; i < active; ++i)
        if (GetTouch(i, touch) && touch.tapCount > event.clickCount)
            event.clickCount = touch.tapCount;
    return event;
}

void UpdateMouseFromTouches(int32_t displayIndex)
{
    InputManager* input = GetInputManagerPtr();
    if (!input)
        return;
    const int n = GetActiveTouchCount();
    bool down[3];
    for (int i = 0; i < 3; ++i)
    {
        // n touches hold the first n mouse keys. Going from two touches to one releases mouse 1
        // and keeps mouse 0. Keys that touches did not hold last frame are left alone, so this
        // does not release them for another source.
        down[i] = i < n;
        if (i < n)
            input->SetKeyState(kMouse0KeyCode + i, true);
        else if (i < s_Mouse.previousActiveCount)
            input->SetKeyState(kMouse0KeyCode + i, false);
    }
    s_Mouse.previousActiveCount = n;

    const int t = GetTouchCount();
    Vector2f sum;
    Touch touch;
    for (int i = 0; i < t; ++i)
        if (GetTouch(i, touch) && touch.type != kTouchIndirect)
            sum = sum + touch.position;
    if (t > 0)
    {
        const float scale = 1.0f / static_cast<float>(t);
        const Vector2f p(sum.x * scale, sum.y * scale);
        input->SetMousePosition(p);
        input->SetMouseDelta(p - s_Mouse.previousPosition);
        input->SetMouseScrollDelta(Vector2f());
        s_Mouse.previousPosition = p;
    }
    // Comes last because the events read the position and delta stored above.
    SendMouseEvents(*input, displayIndex, down);
}

void ResetMouseEmulation()
{
    // Forgets held buttons without sending release events or clearing mouse keys in the input
    // manager.
    s_Mouse = MouseEmulationState();
}
