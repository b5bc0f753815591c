/*
 * Turns mouse and touch-screen input into numbered finger touches and passes them to one callback.
 * Mouse calls go through the same FingerDown, FingerMove and FingerUp as real fingers, under the
 * reserved id kMouseId. A finger's number is its index in a set of parallel arrays, and m_Down
 * says whether the rest of that slot means anything. Moves made right after a press are parked in
 * the slot until EndFrame, which has to be called once per engine frame or they never go out.
 */
#include "Platform/Shell/ShellTouch.h"

#include "Runtime/Logging/LogAssert.h"

#include <cstring>

const char* ShellTouchPhaseName(ShellTouchPhase phase)
{
    switch (phase)
    {
        case kShellTouchBegan: return "began";
        case kShellTouchMoved: return "moved";
        case kShellTouchEnded: return "ended";
        case kShellTouchCancelled: return "cancelled";
    }
    return "unknown";
}

// Compares against ShellTouchPhaseName, so names and parsing cannot drift apart. The match is
// exact and case-sensitive, text must not be null, and phase is left untouched on failure.
bool ParseShellTouchPhase(const char* text, ShellTouchPhase& phase)
{
    static const ShellTouchPhase phases[] = { kShellTouchBegan, kShellTouchMoved, kShellTouchEnded, kShellTouchCancelled };
    for (ShellTouchPhase candidate : phases)
    {
        if (strcmp(text, ShellTouchPhaseName(candidate)) == 0)
        {
            phase = candidate;
            return true;
        }
    }
    return false;
}

namespace
{
    // How near a right click must come to a pinned finger to lift it (window
    // pixels): a fingertip's width.
    const float kPinReach = 24.0f;
}

// The mouse has id -1, so pins are numbered -2, -3 and so on.
ShellTouchTranslator::ShellTouchTranslator()
    : m_NextPinId(kMouseId - 1)
{
    for (int i = 0; i < kShellMaxFingers; ++i)
    {
        m_Down[i] = false;
        m_Ids[i] = 0;
        m_LastX[i] = 0.0f;
        m_LastY[i] = 0.0f;
        m_Fresh[i] = false;
        m_HasHeld[i] = false;
        m_HeldX[i] = 0.0f;
        m_HeldY[i] = 0.0f;
        m_HeldTime[i] = 0.0;
    }
}

int ShellTouchTranslator::FindSlot(long long id) const
{
    for (int i = 0; i < kShellMaxFingers; ++i)
    {
        // A released slot keeps its old id, so the id alone is not enough to match.
        if (m_Down[i] && m_Ids[i] == id)
            return i;
    }
    return -1;
}

int ShellTouchTranslator::GetActiveFingerCount() const
{
    int count = 0;
    for (int i = 0; i < kShellMaxFingers; ++i)
        count += m_Down[i] ? 1 : 0;
    return count;
}

void ShellTouchTranslator::Deliver(ShellTouchPhase phase, int finger, float x, float y, double time)
{
    // Recorded even without a callback: FingerMove compares against this position, and pins and
    // cancelled touches end at it.
    m_LastX[finger] = x;
    m_LastY[finger] = y;
    if (!m_Callback)
        return;
    ShellInputTouch touch;
    touch.phase = phase;
    touch.finger = finger;
    touch.x = x;
    touch.y = y;
    touch.time = time;
    m_Callback(touch);
}

void ShellTouchTranslator::FingerDown(long long id, float x, float y, double time)
{
    // Ending the old touch first keeps one id from holding two slots, where FindSlot would only
    // ever find the lower one.
    if (FindSlot(id) >= 0)
    {
        // A press without its release: the platform lost the release.
        FingerUp(id, x, y, time);
    }
    for (int i = 0; i < kShellMaxFingers; ++i)
    {
        if (!m_Down[i])
        {
            m_Down[i] = true;
            m_Ids[i] = id;
            m_Fresh[i] = true;
            m_HasHeld[i] = false;
            Deliver(kShellTouchBegan, i, x, y, time);
            return;
        }
    }
    WarningString("Touch dropped: too many fingers down");
}

void ShellTouchTranslator::FingerMove(long long id, float x, float y, double time)
{
    const int slot = FindSlot(id);
    if (slot < 0)
        return;
    if (m_Fresh[slot])
    {
        // Compared with the press position, since nothing has been delivered after it. Press at
        // (100, 100), move to (140, 100), then (180, 100): EndFrame sends one move to (180, 100).
        // Had the pointer come back to (100, 100), it would send none.
        m_HasHeld[slot] = x != m_LastX[slot] || y != m_LastY[slot];
        m_HeldX[slot] = x;
        m_HeldY[slot] = y;
        m_HeldTime[slot] = time;
        return;
    }
    if (x == m_LastX[slot] && y == m_LastY[slot])
        return;
    Deliver(kShellTouchMoved, slot, x, y, time);
}

void ShellTouchTranslator::FingerUp(long long id, float x, float y, double time)
{
    const int slot = FindSlot(id);
    if (slot < 0)
        return;
    // The release carries the last position; a held move adds nothing.
    m_Down[slot] = false;
    m_Fresh[slot] = false;
    m_HasHeld[slot] = false;
    // The slot is already free here, so a callback that asks for the finger count no longer finds
    // this one in it.
    Deliver(kShellTouchEnded, slot, x, y, time);
}

void ShellTouchTranslator::MouseDown(float x, float y, double time) { FingerDown(kMouseId, x, y, time); }
void ShellTouchTranslator::MouseMove(float x, float y, double time) { FingerMove(kMouseId, x, y, time); }
void ShellTouchTranslator::MouseUp(float x, float y, double time) { FingerUp(kMouseId, x, y, time); }

int ShellTouchTranslator::FindPinNear(float x, float y) const
{
    int nearest = -1;
    // Squared distances avoid a root: the limit is 24 * 24 = 576. A pin 12 across and 16 down
    // gives 144 + 256 = 400, so it is in reach, and 400 becomes the mark the next pin has to meet.
    float best = kPinReach * kPinReach;
    for (int i = 0; i < kShellMaxFingers; ++i)
    {
        // Ids from kMouseId up are the mouse itself and ordinary fingers, which a right click must
        // not lift.
        if (!m_Down[i] || m_Ids[i] >= kMouseId)
            continue;
        const float dx = m_LastX[i] - x, dy = m_LastY[i] - y;
        if (dx * dx + dy * dy <= best)
        {
            best = dx * dx + dy * dy;
            nearest = i;
        }
    }
    return nearest;
}

int ShellTouchTranslator::GetPinnedFingerCount() const
{
    int count = 0;
    for (int i = 0; i < kShellMaxFingers; ++i)
        count += (m_Down[i] && m_Ids[i] < kMouseId) ? 1 : 0;
    return count;
}

void ShellTouchTranslator::MouseRightClick(float x, float y, double time)
{
    const int held = FindSlot(kMouseId);
    if (held >= 0)
    {
        // Only the id changes: the finger stays down in its slot and no touch is sent. The left
        // button's release then finds no slot for kMouseId and is ignored.
        m_Ids[held] = m_NextPinId--;
        // A held move still takes the finger to where the pointer is.
        const bool moving = m_HasHeld[held];
        ConsolePrint("Shell: finger %d pinned at (%.0f, %.0f)\n", held, moving ? m_HeldX[held] : m_LastX[held],
                     moving ? m_HeldY[held] : m_LastY[held]);
        return;
    }
    const int pin = FindPinNear(x, y);
    if (pin >= 0)
    {
        ConsolePrint("Shell: pinned finger %d lifted\n", pin);
        m_Down[pin] = false;
        m_Fresh[pin] = false;
        m_HasHeld[pin] = false;
        // Ends where the finger last was, not at the click, which may be up to 24 pixels off and
        // would look like a jump.
        Deliver(kShellTouchEnded, pin, m_LastX[pin], m_LastY[pin], time);
        return;
    }
    const long long id = m_NextPinId--;
    FingerDown(id, x, y, time);
    // With all the slots taken, FingerDown drops the press, and this lookup finds nothing to
    // report.
    const int slot = FindSlot(id);
    if (slot >= 0)
        ConsolePrint("Shell: finger %d pinned at (%.0f, %.0f)\n", slot, x, y);
}

void ShellTouchTranslator::CancelAll(double time)
{
    for (int i = 0; i < kShellMaxFingers; ++i)
    {
        if (m_Down[i])
        {
            m_Down[i] = false;
            m_Fresh[i] = false;
            m_HasHeld[i] = false;
            // Cancelled touches end at their last delivered position; a move still held is
            // discarded.
            Deliver(kShellTouchCancelled, i, m_LastX[i], m_LastY[i], time);
        }
    }
}

void ShellTouchTranslator::EndFrame()
{
    for (int i = 0; i < kShellMaxFingers; ++i)
    {
        if (!m_Fresh[i])
            continue;
        // Cleared even when no move is held, so from now on this finger's moves are delivered
        // directly.
        m_Fresh[i] = false;
        if (m_HasHeld[i])
        {
            m_HasHeld[i] = false;
            // Carries the time of the move itself, not that of the frame's end.
            Deliver(kShellTouchMoved, i, m_HeldX[i], m_HeldY[i], m_HeldTime[i]);
        }
    }
}
