#pragma once
// The engine's input state and its named virtual axes. The shell writes key
// states and joystick values at any time on the main thread, the touch update
// writes the mouse fields; once per frame ProcessInput combines the
// joysticks and updates every axis, and ClearFrameInput ends the frame.

#include <bitset>
#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/String.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeUtility.h"

enum InputAxisType
{
    kAxisKeyOrMouseButton = 0,
    kAxisMouseMovement = 1,
    kAxisJoystick = 2
};

class InputManager;

struct InputAxis
{
    InputAxis();
    explicit InputAxis(const char* name);

    const core::string& GetName() const { return m_Name; }
    void SetName(const core::string& name);
    uint32_t GetNameHash() const { return nameHash; }

    // One frame's update with the scaled frame delta time.
    void Update(InputManager& input, float deltaTime);
    void ApplyGravity(float deltaTime);

    core::string m_Name;
    uint32_t nameHash;
    core::string descriptiveName;
    core::string descriptiveNegativeName;
    int32_t positiveButton;
    int32_t negativeButton;
    int32_t altPositiveButton;
    int32_t altNegativeButton;
    int32_t joyNum;
    int32_t type;
    float value;
    float rawValue;
    int32_t axis;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;

    DECLARE_SERIALIZE_NO_PPTR(InputAxis)
};

enum
{
    kJoystickRowCount = 17,
    kJoystickAxisCount = 28
};

class InputManager : public GlobalGameManager
{
    DECLARE_OBJECT_CLASS(InputManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef std::bitset<kKeyCodeCount> KeyBits;

    InputManager(MemLabelId label, ObjectCreationMode mode);
    ~InputManager() override;

    void SetKeyState(int32_t code, bool pressed);
    bool GetKey(int32_t code) const;
    bool GetKeyDown(int32_t code) const;
    bool GetKeyUp(int32_t code) const;
    void SetJoystickAxis(int row, int axis, float value);
    float GetJoystickAxis(int row, int axis) const;

    void ProcessInput();
    void ClearFrameInput();
    void ResetInputAxes();
    void CheckConsistency() override { ResetInputAxes(); }
    void Reset() override;

    bool GetButtonDown(const core::string& name) const;
    float GetAxisRaw(const core::string& name) const;

    void AddDefaultAxes();
    void AddSubmitCancelAxes();

    dynamic_array<InputAxis>& GetAxes() { return m_Axes; }
    const dynamic_array<InputAxis>& GetAxes() const { return m_Axes; }

    const Vector2f& GetMouseDelta() const { return m_MouseDelta; }
    const Vector2f& GetMouseScrollDelta() const { return m_MouseScrollDelta; }
    const Vector2f& GetMousePosition() const { return m_MousePosition; }
    void SetMouseDelta(const Vector2f& v) { m_MouseDelta = v; }
    void SetMouseScrollDelta(const Vector2f& v) { m_MouseScrollDelta = v; }
    void SetMousePosition(const Vector2f& v) { m_MousePosition = v; }

    const core::string& GetCompositionString() const { return m_CompositionString; }
    const Vector2f& GetCompositionCursorPos() const { return m_CompositionCursorPos; }
    void SetCompositionCursorPos(const Vector2f& v) { m_CompositionCursorPos = v; }
    int32_t GetIMECompositionMode() const { return m_IMECompositionMode; }
    void SetIMECompositionMode(int32_t mode) { m_IMECompositionMode = mode; }

    // A one-byte flag the GUI repaint clears before each display's repaint;
    // the player loop samples it early in the frame's end and resets all
    // input state when it was raised since. Nothing in the engine raises it.
    bool GetInputResetFlag() const { return m_InputResetFlag; }
    void SetInputResetFlag(bool raised) { m_InputResetFlag = raised; }

    bool IsQuitRequested() const { return m_QuitRequested[0]; }
    void SetQuitRequested(bool requested) { m_QuitRequested[0] = m_QuitRequested[1] = requested; }

    static void InitializeClass();
    static void CleanupClass();

private:
    template<class TransferFunction> void TransferAxes(TransferFunction& transfer);

    dynamic_array<InputAxis> m_Axes;
    KeyBits m_KeyHeld;
    KeyBits m_KeyPressedThisFrame;
    KeyBits m_KeyReleasedThisFrame;
    Vector2f m_MouseDelta;
    Vector2f m_MouseScrollDelta;
    Vector2f m_MousePosition;
    float m_JoystickAxes[kJoystickRowCount][kJoystickAxisCount];
    core::string m_CompositionString;
    Vector2f m_CompositionCursorPos;
    int32_t m_IMECompositionMode;
    bool m_QuitRequested[2];
    bool m_InputResetFlag = false;
};

InputManager* GetInputManagerPtr();
InputManager& GetInputManager();
inline bool IsTouchSupported() { return true; }
