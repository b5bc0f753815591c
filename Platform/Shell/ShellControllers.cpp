/*
 * Polls game controllers through SDL and turns their state into the shell's ranges and signs; it
 * can also attach virtual controllers that are read the same way. An update starts the SDL layer
 * if needed, drops controllers that have gone, opens new ones and refreshes their values, and
 * state is then read by index from the list of open controllers. Virtual controllers sit in a list
 * of their own, and a value set on one shows up in the normal state after a later update. Shutdown
 * puts everything back to the untried start, so the layer can be started again.
 */
#include "Platform/Shell/ShellControllers.h"

#include "Runtime/Logging/LogAssert.h"

#include <SDL.h>

#include <cstdio>
#include <vector>

namespace
{
enum LayerState
{
    kLayerUntried,
    kLayerUp,
    kLayerMissing
};

// The separate missing state keeps a failed start from being tried and logged again on each
// update; only ShellControllersShutdown goes back to untried.
LayerState s_Layer = kLayerUntried;

struct OpenController
{
    SDL_GameController* controller;
    // SDL's identity for this connection. Unlike a device index or a place in the list, it does
    // not change when another controller leaves.
    SDL_JoystickID instance;
};
std::vector<OpenController> s_Controllers;

const float kStandardGravity = 9.80665f;

float Axis(SDL_GameController* c, SDL_GameControllerAxis axis)
{
    const Sint16 value = SDL_GameControllerGetAxis(c, axis);
    // The raw range is uneven, -32768 to 32767, so each side has its own divisor and the ends come
    // out as exactly -1 and 1.
    return value < 0 ? (float)value / 32768.0f : (float)value / 32767.0f;
}

ShellControllerButton Button(SDL_GameController* c, SDL_GameControllerButton button)
{
    const bool down = SDL_GameControllerGetButton(c, button) != 0;
    return ShellControllerButton{down ? 1.0f : 0.0f, down};
}

ShellControllerButton Trigger(SDL_GameController* c, SDL_GameControllerAxis axis)
{
    const float value = Axis(c, axis);
    // Any pull counts as pressed: there is no dead zone, so even a raw value of 1 sets the flag.
    return ShellControllerButton{value, value > 0.0f};
}

bool Known(SDL_JoystickID instance)
{
    for (const OpenController& open : s_Controllers)
        if (open.instance == instance)
            return true;
    return false;
}

void OpenNewControllers()
{
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i)
    {
        // Device indices shift as devices come and go, so the instance is compared instead of i.
        // Joysticks that SDL has no controller mapping for are passed over.
        if (!SDL_IsGameController(i) || Known(SDL_JoystickGetDeviceInstanceID(i)))
            continue;
        SDL_GameController* controller = SDL_GameControllerOpen(i);
        if (controller == nullptr)
        {
            char buffer[256];
            snprintf(buffer, sizeof(buffer), "Could not open game controller %d: %s", i, SDL_GetError());
            WarningString(buffer);
            continue;
        }
        // SDL leaves sensors off until they are asked for, and ShellGetControllerState reports
        // motion only from enabled ones.
        if (SDL_GameControllerHasSensor(controller, SDL_SENSOR_ACCEL))
            SDL_GameControllerSetSensorEnabled(controller, SDL_SENSOR_ACCEL, SDL_TRUE);
        if (SDL_GameControllerHasSensor(controller, SDL_SENSOR_GYRO))
            SDL_GameControllerSetSensorEnabled(controller, SDL_SENSOR_GYRO, SDL_TRUE);
        s_Controllers.push_back(OpenController{controller, SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller))});
    }
}

void CloseGoneControllers()
{
    for (size_t i = 0; i < s_Controllers.size();)
    {
        // Erasing pulls the later entries forward, so i moves on only when nothing was erased.
        // With instances 3, 4 and 5 and 4 gone, 5 moves to index 1 and is looked at next. Callers'
        // indices shift in the same way.
        if (SDL_GameControllerGetAttached(s_Controllers[i].controller))
        {
            ++i;
            continue;
        }
        SDL_GameControllerClose(s_Controllers[i].controller);
        s_Controllers.erase(s_Controllers.begin() + (long)i);
    }
}
} // namespace

bool ShellControllersAvailable()
{
    if (s_Layer == kLayerUntried)
    {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
            s_Layer = kLayerUp;
        else
        {
            char buffer[256];
            snprintf(buffer, sizeof(buffer), "No game controller support: %s", SDL_GetError());
            WarningString(buffer);
            s_Layer = kLayerMissing;
        }
    }
    return s_Layer == kLayerUp;
}

void ShellControllersUpdate()
{
    if (!ShellControllersAvailable())
        return;
    // New controllers are opened before the update reads the state.
    SDL_JoystickUpdate();
    CloseGoneControllers();
    OpenNewControllers();
    SDL_GameControllerUpdate();
}

int ShellControllerCount()
{
    return (int)s_Controllers.size();
}

int32_t ShellControllerIdentity(int index)
{
    return index >= 0 && index < (int)s_Controllers.size() ? (int32_t)s_Controllers[(size_t)index].instance : -1;
}

bool ShellGetControllerState(int index, ShellControllerState& s)
{
    if (index < 0 || index >= (int)s_Controllers.size())
        return false;
    SDL_GameController* c = s_Controllers[(size_t)index].controller;
    // Clears the caller's struct first, so the motion fields stay zero for a controller without
    // sensors.
    s = ShellControllerState();
    // A basic virtual controller is attached without axes and so comes out as not extended.
    s.extended = SDL_GameControllerHasAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) &&
                 SDL_GameControllerHasAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    // SDL's y axes grow downwards.
    s.leftX = Axis(c, SDL_CONTROLLER_AXIS_LEFTX);
    s.leftY = -Axis(c, SDL_CONTROLLER_AXIS_LEFTY);
    s.rightX = Axis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    s.rightY = -Axis(c, SDL_CONTROLLER_AXIS_RIGHTY);
    s.up = Button(c, SDL_CONTROLLER_BUTTON_DPAD_UP);
    s.right = Button(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    s.down = Button(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    s.left = Button(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    // Opposite directions cancel: right alone gives 1, left alone -1, both together 0.
    s.dpadX = s.right.value - s.left.value;
    s.dpadY = s.up.value - s.down.value;
    s.a = Button(c, SDL_CONTROLLER_BUTTON_A);
    s.b = Button(c, SDL_CONTROLLER_BUTTON_B);
    s.x = Button(c, SDL_CONTROLLER_BUTTON_X);
    s.y = Button(c, SDL_CONTROLLER_BUTTON_Y);
    s.leftShoulder = Button(c, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    s.rightShoulder = Button(c, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    s.leftTrigger = Trigger(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    s.rightTrigger = Trigger(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    s.pause = SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_START) != 0;
    s.hasMotion = SDL_GameControllerIsSensorEnabled(c, SDL_SENSOR_ACCEL) == SDL_TRUE;
    // A gyroscope counts only beside an enabled accelerometer, so hasRotationRate implies
    // hasMotion.
    s.hasRotationRate = s.hasMotion && SDL_GameControllerIsSensorEnabled(c, SDL_SENSOR_GYRO) == SDL_TRUE;
    if (s.hasMotion)
    {
        float accel[3] = {0.0f, 0.0f, 0.0f};
        SDL_GameControllerGetSensorData(c, SDL_SENSOR_ACCEL, accel, 3);
        // SDL reports metres per second squared, so a reading of 4.903325 becomes 0.5 g.
        for (int i = 0; i < 3; ++i)
            s.gravity[i] = accel[i] / kStandardGravity;
    }
    if (s.hasRotationRate)
        SDL_GameControllerGetSensorData(c, SDL_SENSOR_GYRO, s.rotationRate, 3);
    return true;
}

namespace
{
// A handle given to callers is an index into this list, so entries are only appended until
// ShellDetachVirtualControllers clears them all.
std::vector<SDL_Joystick*> s_Virtual;
}

int ShellAttachVirtualController(bool basic)
{
    if (!ShellControllersAvailable())
        return -1;
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = basic ? 0 : SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = basic ? "Velmo basic virtual controller" : "Velmo virtual controller";
    // Every button, so that a button's index is its controller button.
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1u;
    desc.axis_mask = basic ? 0u : 0x3Fu;
    const int device = SDL_JoystickAttachVirtualEx(&desc);
    // The device number is an index that may shift later, so the joystick is opened at once and
    // its pointer kept.
    SDL_Joystick* joystick = device >= 0 ? SDL_JoystickOpen(device) : nullptr;
    if (joystick == nullptr)
    {
        char buffer[256];
        snprintf(buffer, sizeof(buffer), "Could not attach a virtual controller: %s", SDL_GetError());
        ErrorString(buffer);
        return -1;
    }
    s_Virtual.push_back(joystick);
    return (int)s_Virtual.size() - 1;
}

bool ShellSetVirtualControl(int handle, ShellVirtualControl control, float value)
{
    if (handle < 0 || handle >= (int)s_Virtual.size() || s_Virtual[(size_t)handle] == nullptr)
        return false;
    SDL_Joystick* joystick = s_Virtual[(size_t)handle];
    // Both tables are indexed by ShellVirtualControl and must keep its order: buttons up to
    // kShellVirtualStart, then axes counted from kShellVirtualLeftX. A new control has to go into
    // the enum and the table at the same place.
    static const int kButtons[] = {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X,
                                   SDL_CONTROLLER_BUTTON_Y, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                                   SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
                                   SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
                                   SDL_CONTROLLER_BUTTON_START};
    static const int kAxes[] = {SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY, SDL_CONTROLLER_AXIS_RIGHTX,
                                SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT};
    if (control <= kShellVirtualStart)
        return SDL_JoystickSetVirtualButton(joystick, kButtons[control], value > 0.5f ? SDL_PRESSED : SDL_RELEASED) == 0;
    // Clamping keeps the cast within Sint16. The scaling is the reverse of Axis: -1 gives -32768,
    // 0.5 gives 16383 and 1 gives 32767.
    const float clamped = value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
    const Sint16 raw = (Sint16)(clamped < 0.0f ? clamped * 32768.0f : clamped * 32767.0f);
    return SDL_JoystickSetVirtualAxis(joystick, kAxes[control - kShellVirtualLeftX], raw) == 0;
}

void ShellDetachVirtualControllers()
{
    for (SDL_Joystick* joystick : s_Virtual)
    {
        if (joystick == nullptr)
            continue;
        // Read before the close, as the pointer is no longer valid after it. Detaching takes a
        // device index, so the loop looks for the one that now carries this identity.
        const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
        SDL_JoystickClose(joystick);
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id)
                SDL_JoystickDetachVirtual(i);
    }
    // Ends every handle at once; the next controller attached gets handle 0 again.
    s_Virtual.clear();
}

void ShellControllersShutdown()
{
    // Devices and controllers are let go while the SDL subsystem still runs, so quitting it comes
    // last.
    ShellDetachVirtualControllers();
    for (const OpenController& open : s_Controllers)
        SDL_GameControllerClose(open.controller);
    s_Controllers.clear();
    // SDL counts the starts of a subsystem, so it is quit only when the start here succeeded.
    if (s_Layer == kLayerUp)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    s_Layer = kLayerUntried;
}
