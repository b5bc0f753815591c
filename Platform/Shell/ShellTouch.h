#pragma once
// Touches as the shell delivers them: mouse buttons and touch screens both
// become fingers with a phase and a position in window pixels (origin at the
// top left).
#include <functional>

enum ShellTouchPhase
{
    kShellTouchBegan,
    kShellTouchMoved,
    kShellTouchEnded,
    kShellTouchCancelled
};

enum { kShellMaxFingers = 16 };

struct ShellInputTouch
{
    ShellTouchPhase phase;
    int finger;  // 0 .. kShellMaxFingers-1
    float x;
    float y;
    double time; // seconds, on the clock of whoever delivered it
};

typedef std::function<void(const ShellInputTouch&)> ShellTouchCallback;

const char* ShellTouchPhaseName(ShellTouchPhase phase);
// Parses "began", "moved", "ended", "cancelled"; false for anything else.
bool ParseShellTouchPhase(const char* text, ShellTouchPhase& phase);

// Turns platform pointer input into touches: the left mouse button and each
// touch-screen finger (arbitrary 64-bit ids) take the lowest free finger
// number while down (so a lone mouse press is finger 0); a press beyond
// kShellMaxFingers is dropped with a warning. Motion of a finger that is not down is ignored; losing
// focus cancels every finger that is down.
// A desktop has one pointer where a child's hands have several fingers: the
// right button pins fingers. Clicked while the left button is down it leaves
// that finger down where it is (the left button then lifts nothing and its
// next press is another finger); clicked elsewhere it puts a finger down
// there and leaves it; clicked on a pinned finger it lifts it.
// A finger's press reaches the engine in a frame of its own, as a touch
// screen's does: moves that follow it before the engine's next frame are held
// (the latest one only) and go out at EndFrame. A mouse flung away at once
// would otherwise show the engine a touch that begins where the pointer
// landed, not where it was pressed.
class ShellTouchTranslator
{
public:
    ShellTouchTranslator();
    void SetCallback(ShellTouchCallback callback) { m_Callback = std::move(callback); }

    void MouseDown(float x, float y, double time);
    void MouseMove(float x, float y, double time);
    void MouseUp(float x, float y, double time);
    void MouseRightClick(float x, float y, double time);
    int GetPinnedFingerCount() const;

    void FingerDown(long long id, float x, float y, double time);
    void FingerMove(long long id, float x, float y, double time);
    void FingerUp(long long id, float x, float y, double time);

    void CancelAll(double time);
    int GetActiveFingerCount() const;

    // The engine has published this frame's touches: held moves go out now,
    // into the next frame.
    void EndFrame();

private:
    int FindSlot(long long id) const;
    void Deliver(ShellTouchPhase phase, int finger, float x, float y, double time);

    int FindPinNear(float x, float y) const;

    enum { kMouseId = -1 };
    // Pinned fingers take ids below the mouse's, one new id per pin.
    long long m_NextPinId;
    ShellTouchCallback m_Callback;
    bool m_Down[kShellMaxFingers];
    long long m_Ids[kShellMaxFingers];
    float m_LastX[kShellMaxFingers];
    float m_LastY[kShellMaxFingers];
    // Pressed since the engine's last frame; its moves wait in m_Held*.
    bool m_Fresh[kShellMaxFingers];
    bool m_HasHeld[kShellMaxFingers];
    float m_HeldX[kShellMaxFingers];
    float m_HeldY[kShellMaxFingers];
    double m_HeldTime[kShellMaxFingers];
};
