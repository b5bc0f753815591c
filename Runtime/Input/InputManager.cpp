/*
 * Turns raw key, mouse and joystick state into named axis values once per frame and answers
 * queries by name. Setters record state between frames; ProcessInput merges the joysticks and then
 * lets each axis pull its input back out of the manager; ClearFrameInput afterwards drops what
 * belongs to one frame. Several axes may share a name, and the name queries combine them. The key
 * name map has to exist before a manager is constructed or loaded, because default and serialized
 * bindings are given as key names.
 */
#include "Runtime/Input/InputManager.h"

#include <cmath>
#include <cstring>

#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Misc/TimeManager.h"

TypeRecord InputManager::s_TypeRecord;

namespace
{
uint32_t HashName(const core::string& name)
{
    // FNV-1a over the bytes: xor first, then multiply, with unsigned wrap-around. An empty name
    // leaves the start value. Different names can collide, so lookups compare the text as well.
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < name.size(); ++i)
    {
        hash ^= static_cast<uint8_t>(name[i]);
        hash *= 16777619u;
    }
    return hash;
}

template<class TransferFunction>
bool WasFieldRead(TransferFunction& transfer)
{
    // A safe read can meet data without the field, so it has to be asked; other transfers count
    // the field as present.
    return !transfer.IsSafeRead() || transfer.DidReadLastProperty();
}

// A key code stored as its name.
template<class TransferFunction>
void TransferKey(TransferFunction& transfer, int32_t& code, const char* name)
{
    // Key names, not numbers, go into the data. On reading, a missing field keeps the current
    // code, while an empty or unknown name sets it to 0, which means no key.
    core::string text;
    if (!transfer.IsReading())
        text = KeyToString(code);
    transfer.Transfer(text, name);
    if (transfer.IsReading() && WasFieldRead(transfer))
        code = StringToKey(text);
}

struct DefaultAxis
{
    const char* name;
    int type;
    const char* positive;
    const char* negative;
    const char* altPositive;
    const char* altNegative;
    int axis;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;
};

// Names repeat on purpose of lookup: "Horizontal" has a key entry of type 0 and a joystick entry
// of type 2, and GetAxisRaw takes the stronger one. The columns follow DefaultAxis, so a new field
// there needs a value in each row.
const DefaultAxis kDefaultAxes[] = {
    { "Horizontal", 0, "right", "left", "d", "a", 0, 3, 0.001f, 3, true, false },
    { "Vertical", 0, "up", "down", "w", "s", 0, 3, 0.001f, 3, true, false },
    { "Fire1", 0, "left ctrl", "", "mouse 0", "", 0, 1000, 0.001f, 1000, false, false },
    { "Fire2", 0, "left alt", "", "mouse 1", "", 0, 1000, 0.001f, 1000, false, false },
    { "Fire3", 0, "left shift", "", "mouse 2", "", 0, 1000, 0.001f, 1000, false, false },
    { "Jump", 0, "space", "", "", "", 0, 1000, 0.001f, 1000, false, false },
    { "Mouse X", 1, "", "", "", "", 0, 0, 0, 0.1f, false, false },
    { "Mouse Y", 1, "", "", "", "", 1, 0, 0, 0.1f, false, false },
    { "Mouse ScrollWheel", 1, "", "", "", "", 2, 0, 0, 0.1f, false, false },
    { "Horizontal", 2, "", "", "", "", 0, 0, 0.19f, 1, false, false },
    { "Vertical", 2, "", "", "", "", 1, 0, 0.19f, 1, false, true },
    { "Fire1", 0, "joystick button 0", "", "", "", 0, 1000, 0.001f, 1000, false, false },
    { "Fire2", 0, "joystick button 1", "", "", "", 0, 1000, 0.001f, 1000, false, false },
    { "Fire3", 0, "joystick button 2", "", "", "", 0, 1000, 0.001f, 1000, false, false },
    { "Jump", 0, "joystick button 3", "", "", "", 0, 1000, 0.001f, 1000, false, false },
};

const DefaultAxis kSubmitCancelAxes[] = {
    { "Submit", 0, "return", "", "joystick button 0", "", 0, 1000, 0.001f, 1000, false, false },
    { "Submit", 0, "enter", "", "space", "", 0, 1000, 0.001f, 1000, false, false },
    { "Cancel", 0, "escape", "", "joystick button 1", "", 0, 1000, 0.001f, 1000, false, false },
};

void AppendAxis(dynamic_array<InputAxis>& axes, const DefaultAxis& d)
{
    InputAxis& a = axes.emplace_back(d.name);
    a.type = d.type;
    // Empty names give code 0. The same happens to real names if the key name map is not built
    // yet, which would leave the axis unbound.
    a.positiveButton = StringToKey(d.positive);
    a.negativeButton = StringToKey(d.negative);
    a.altPositiveButton = StringToKey(d.altPositive);
    a.altNegativeButton = StringToKey(d.altNegative);
    a.axis = d.axis;
    a.gravity = d.gravity;
    a.dead = d.dead;
    a.sensitivity = d.sensitivity;
    a.snap = d.snap;
    a.invert = d.invert;
}

bool KeyBit(const InputManager::KeyBits& bits, int32_t code)
{
    // Code 0 stands for an unbound button and must never read as pressed, even though SetKeyState
    // accepts it. The upper limit keeps test from throwing on a bad code.
    return code > 0 && code < kKeyCodeCount && bits.test(static_cast<size_t>(code));
}
}

InputAxis::InputAxis()
    : nameHash(HashName(core::string())),
      positiveButton(0),
      negativeButton(0),
      altPositiveButton(0),
      altNegativeButton(0),
      joyNum(0),
      type(0),
      value(0.0f),
      rawValue(0.0f),
      axis(0),
      gravity(0.0f),
      dead(0.001f),
      sensitivity(0.1f),
      snap(false),
      invert(false)
{
}

InputAxis::InputAxis(const char* name) : InputAxis()
{
    SetName(core::string(name));
}

void InputAxis::SetName(const core::string& name)
{
    m_Name = name;
    nameHash = HashName(m_Name);
}

void InputAxis::ApplyGravity(float deltaTime)
{
    if (gravity == 0.0f)
        return;
    // The step moves value towards zero and stops there instead of crossing. With gravity 3 and a
    // delta of 0.02 the step is 0.06, so 0.5 becomes 0.44 and 0.04 becomes 0.
    const float step = deltaTime * gravity;
    if (value > 0.0f)
        value = value - step < 0.0f ? 0.0f : value - step;
    else if (value < 0.0f)
        value = value + step > 0.0f ? 0.0f : value + step;
}

void InputAxis::Update(InputManager& input, float deltaTime)
{
    // The stored value is already flipped for an inverted axis. Flipping it back lets the key
    // branch continue from last frame's value in the button's own direction; the block at the end
    // flips the result again.
    if (invert)
        value = -value;
    switch (type)
    {
    case kAxisJoystick:
    {
        const float x = input.GetJoystickAxis(joyNum, axis);
        rawValue = x;
        // Sensitivity is applied before the limits and the dead zone, while rawValue keeps the
        // plain reading. The part outside the dead zone is stretched so that it starts at 0: with
        // dead 0.19, a v of 0.19 gives 0 and 0.595 gives 0.405 / 0.81 = 0.5.
        const float v = x * sensitivity;
        if (v > 1.0f)
            value = 1.0f;
        else if (v < -1.0f)
            value = -1.0f;
        else if (-dead < v && v < dead)
            value = 0.0f;
        else if (v > 0.0f)
            value = (v - dead) / (1.0f - dead);
        else
            value = -((-v - dead) / (1.0f - dead));
        break;
    }
    case kAxisMouseMovement:
    {
        // Mouse movement is already an amount per frame, so delta time plays no part and the value
        // is not limited to -1..1. Axis 0 and 1 are the pointer's x and y, 3 is the horizontal
        // scroll, and other numbers read the vertical scroll.
        float m;
        if (axis == 0)
            m = input.GetMouseDelta().x;
        else if (axis == 1)
            m = input.GetMouseDelta().y;
        else if (axis == 3)
            m = input.GetMouseScrollDelta().x;
        else
            m = input.GetMouseScrollDelta().y;
        rawValue = m;
        value = m * sensitivity;
        break;
    }
    case kAxisKeyOrMouseButton:
    {
        // The pressed-this-frame bits are tested too, so a key that went down and up between two
        // updates still moves the axis for one frame.
        const bool positive = input.GetKey(positiveButton) || input.GetKeyDown(positiveButton) ||
                              input.GetKey(altPositiveButton) || input.GetKeyDown(altPositiveButton);
        const bool negative = input.GetKey(negativeButton) || input.GetKeyDown(negativeButton) ||
                              input.GetKey(altNegativeButton) || input.GetKeyDown(altNegativeButton);
        rawValue = 0.0f;
        // Opposite keys cancel out: rawValue is 0 and value stays where it was, without gravity.
        if (positive && negative)
            break;
        if (positive)
        {
            // With snap, the first frame of the opposite direction only brings value to 0, and the
            // climb starts on the next one. Without snap, value travels back through zero, helped
            // by gravity while it is still on the wrong side. At sensitivity 3 and a delta of
            // 0.02, each frame adds 0.06, so going from 0 to 1 takes 17 frames.
            if (snap && value < 0.0f)
                value = 0.0f;
            else
            {
                value += deltaTime * sensitivity;
                if (value < 0.0f)
                    value += deltaTime * gravity;
            }
            value = value < 1.0f ? value : 1.0f;
            rawValue = 1.0f;
        }
        else if (negative)
        {
            if (snap && value > 0.0f)
                value = 0.0f;
            else
            {
                value -= deltaTime * sensitivity;
                if (value > 0.0f)
                    value -= deltaTime * gravity;
            }
            value = value > -1.0f ? value : -1.0f;
            rawValue = -1.0f;
        }
        else
            ApplyGravity(deltaTime);
        break;
    }
    default:
        break;
    }
    if (invert)
    {
        value = -value;
        rawValue = -rawValue;
    }
}

template<class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_Name, "m_Name");
    // The hash is not in the data, so it is rebuilt from the name just transferred; a stale one
    // would make the name lookups miss this axis.
    nameHash = HashName(m_Name);
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    TransferKey(transfer, negativeButton, "negativeButton");
    TransferKey(transfer, positiveButton, "positiveButton");
    TransferKey(transfer, altNegativeButton, "altNegativeButton");
    TransferKey(transfer, altPositiveButton, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity");
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    transfer.Align();
    transfer.Transfer(type, "type");
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
}

void InputManager::RegisterClass()
{
    TypeRegistrationDesc desc = MakeTypeRegistrationDesc<InputManager>("InputManager", "", 13, 0);
    desc.initCallback = &InputManager::InitializeClass;
    desc.cleanupCallback = &InputManager::CleanupClass;
    GetTypeRegistry().RegisterType(desc);
}

void InputManager::InitializeClass()
{
    // Runs before managers are made, since their constructor looks up default key names in this
    // map.
    InitializeKeyNameMap();
}

void InputManager::CleanupClass()
{
    CleanupKeyNameMap();
}

InputManager::InputManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode),
      m_Axes(kMemInput),
      m_JoystickAxes(),
      m_IMECompositionMode(0),
      m_QuitRequested()
{
    AddDefaultAxes();
}

InputManager::~InputManager() {}

void InputManager::AddDefaultAxes()
{
    for (const DefaultAxis& d : kDefaultAxes)
        AppendAxis(m_Axes, d);
    AddSubmitCancelAxes();
}

void InputManager::AddSubmitCancelAxes()
{
    for (const DefaultAxis& d : kSubmitCancelAxes)
        AppendAxis(m_Axes, d);
}

void InputManager::Reset()
{
    Super::Reset();
    // AddDefaultAxes appends, so the old axes must go first. The result is 15 defaults plus 3
    // submit and cancel axes, 18 in total.
    m_Axes.clear();
    m_CompositionString.clear();
    AddDefaultAxes();
}

void InputManager::SetKeyState(int32_t code, bool pressed)
{
    if (code < 0 || code >= kKeyCodeCount)
        return;
    const size_t bit = static_cast<size_t>(code);
    if (pressed)
    {
        // Only a change of the held bit marks an edge, so repeated presses of a held key do not
        // count as new ones. A press and release within one frame leaves both edge bits set and
        // the held bit clear.
        if (!m_KeyHeld.test(bit))
            m_KeyPressedThisFrame.set(bit);
        m_KeyHeld.set(bit);
    }
    else
    {
        if (m_KeyHeld.test(bit))
            m_KeyReleasedThisFrame.set(bit);
        m_KeyHeld.reset(bit);
    }
}

bool InputManager::GetKey(int32_t code) const
{
    return KeyBit(m_KeyHeld, code);
}

bool InputManager::GetKeyDown(int32_t code) const
{
    return KeyBit(m_KeyPressedThisFrame, code);
}

bool InputManager::GetKeyUp(int32_t code) const
{
    return KeyBit(m_KeyReleasedThisFrame, code);
}

void InputManager::SetJoystickAxis(int row, int axis, float value)
{
    if (row < 0 || row >= kJoystickRowCount || axis < 0 || axis >= kJoystickAxisCount)
        return;
    m_JoystickAxes[row][axis] = value;
}

float InputManager::GetJoystickAxis(int row, int axis) const
{
    if (row < 0 || row >= kJoystickRowCount || axis < 0 || axis >= kJoystickAxisCount)
        return 0.0f;
    return m_JoystickAxes[row][axis];
}

void InputManager::ProcessInput()
{
    // Row 0 is the combination of the other 16 rows, so an axis with joyNum 0 listens to any
    // joystick. For each axis the value of largest magnitude wins with its sign: 0.3 and -0.8 give
    // -0.8. This must finish before the axes update, and the clearing keeps last frame's winner
    // from staying.
    float* combined = m_JoystickAxes[0];
    for (int a = 0; a < kJoystickAxisCount; ++a)
        combined[a] = 0.0f;
    for (int row = 1; row < kJoystickRowCount; ++row)
        for (int a = 0; a < kJoystickAxisCount; ++a)
            if (std::fabs(m_JoystickAxes[row][a]) > std::fabs(combined[a]))
                combined[a] = m_JoystickAxes[row][a];

    TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the delta is 0: joystick and mouse axes still update, but key axes
    // neither ramp nor fall back.
    const float deltaTime = time ? time->GetDeltaTime() : 0.0f;
    for (size_t i = 0; i < m_Axes.size(); ++i)
        m_Axes[i].Update(*this, deltaTime);
}

void InputManager::ClearFrameInput()
{
    // Held keys, joystick values and the mouse position describe lasting state and survive the
    // frame.
    m_KeyPressedThisFrame.reset();
    m_KeyReleasedThisFrame.reset();
    m_MouseDelta = Vector2f();
    m_MouseScrollDelta = Vector2f();
}

void InputManager::ResetInputAxes()
{
    for (size_t i = 0; i < m_Axes.size(); ++i)
        m_Axes[i].value = m_Axes[i].rawValue = 0.0f;
    // Held keys are dropped without a release edge, so GetKeyUp does not report them. A later
    // SetKeyState with pressed true counts as a fresh press.
    m_KeyHeld.reset();
    m_KeyPressedThisFrame.reset();
    m_KeyReleasedThisFrame.reset();
    for (auto& row : m_JoystickAxes)
        for (float& v : row)
            v = 0.0f;
    m_MouseDelta = Vector2f();
    m_MouseScrollDelta = Vector2f();
}

bool InputManager::GetButtonDown(const core::string& name) const
{
    const uint32_t hash = HashName(name);
    bool down = false;
    for (size_t i = 0; i < m_Axes.size(); ++i)
    {
        const InputAxis& a = m_Axes[i];
        // The cheap hash comparison rejects most names before the text comparison settles it.
        // Mouse and joystick axes have no buttons to report.
        if (a.nameHash != hash || a.m_Name != name || a.type != kAxisKeyOrMouseButton)
            continue;
        // Any of the four bindings counts, negative ones included, and axes with the same name are
        // joined: "Fire1" goes down by left ctrl, mouse 0 or joystick button 0.
        down = down || GetKeyDown(a.positiveButton) || GetKeyDown(a.negativeButton) || GetKeyDown(a.altPositiveButton) ||
               GetKeyDown(a.altNegativeButton);
    }
    return down;
}

float InputManager::GetAxisRaw(const core::string& name) const
{
    const uint32_t hash = HashName(name);
    float result = 0.0f;
    for (size_t i = 0; i < m_Axes.size(); ++i)
    {
        const InputAxis& a = m_Axes[i];
        if (a.nameHash != hash || a.m_Name != name)
            continue;
        // For key axes raw means the unsmoothed -1, 0 or 1; other types give their value with
        // sensitivity applied. The strongest same-named axis wins, so a held key at 1 beats a
        // stick at 0.4, and on equal strength the earlier axis stays.
        const float candidate = a.type == kAxisKeyOrMouseButton ? a.rawValue : a.value;
        if (std::fabs(candidate) > std::fabs(result))
            result = candidate;
    }
    return result;
}

template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Axes, "m_Axes");
    // Version 1 data gets the submit and cancel axes appended after its own, as they would
    // otherwise be missing once the loaded list is in place.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
        AddSubmitCancelAxes();
}

IMPLEMENT_OBJECT_SERIALIZE(InputManager);

InputManager* GetInputManagerPtr()
{
    return dynamic_pptr_cast<InputManager>(GetGameManager(kInputManager));
}

InputManager& GetInputManager()
{
    // The pointer is used unchecked, so callers need to know that the manager exists;
    // GetInputManagerPtr suits code that may run without it.
    return *GetInputManagerPtr();
}
